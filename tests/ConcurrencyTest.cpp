// Calls from many threads at once, each on a report path of its own, give the single-threaded
// reports byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "BitmapBuilder.h"
#include "QuorlinBMPStats.h"
#include "TestSupport.h"

namespace {

using namespace qbs_test;

// Builds six inputs and takes a report of each on one thread, then lets eight threads call
// BMPReport over the same inputs and compares what they wrote with the stored text. The threads
// share the bitmap paths and expected reports read-only, write to report paths of their own and
// count failures in two atomics. The expected reports must be complete before the first thread
// starts, and the threads are joined before the counters are read.
constexpr int kThreads = 8;
constexpr int kCallsPerThread = 300;

std::vector<std::vector<uint8_t>> MixedBitmaps() {
    Bitmap onePalette;
    onePalette.bitsPerPixel = 1;
    onePalette.AddPaletteEntry(0, 0, 0).AddPaletteEntry(255, 255, 255);
    onePalette.pixels = {0x80, 0, 0, 0};
    Bitmap eightBit;
    eightBit.bitsPerPixel = 8;
    for (int i = 0; i < 256; ++i) {
        eightBit.AddPaletteEntry(static_cast<uint8_t>(i), 17, static_cast<uint8_t>(255 - i));
    }
    Bitmap shortSample = SolidBitmap(100, 100, 24, 9, 8, 7);
    // A 100-pixel row at 24 bits takes 300 bytes, so 1000 bytes end the pixel data inside the
    // fourth row.
    shortSample.pixels.resize(1000);
    // Fourteen bytes fill a file header, but the second byte is A instead of M, so the magic
    // number is wrong.
    std::vector<uint8_t> notABitmap = {'B', 'A', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    return {onePalette.Bytes(),
            eightBit.Bytes(),
            SolidBitmap(7, 7, 32, 255, 255, 255).Bytes(),
            SolidBitmap(101, 99, 24, 200, 100, 100).Bytes(),
            shortSample.Bytes(),
            notABitmap};
}

TEST(Concurrency, ParallelCallsGiveTheSingleThreadedReports) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "a wasm module without shared memory has one thread";
#endif
    TempDir dir;
    const std::vector<std::vector<uint8_t>> bitmaps = MixedBitmaps();
    std::vector<std::u16string> bitmapPaths;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        const std::string path = dir.File("bitmap" + std::to_string(i) + ".bmp");
        WriteFile(path, bitmaps[i]);
        bitmapPaths.push_back(ToUtf16(path));
        const std::string report = dir.File("expected" + std::to_string(i) + ".txt");
        expected.push_back(RunBMPReport(path, report).report);
        ASSERT_FALSE(expected.back().empty());
    }

    std::atomic<int> mismatches{0};
    std::atomic<int> badResults{0};
    // Standard output interleaves between threads; it is sent aside once for the whole run.
    CaptureStdout([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop changes it; what is captured by reference
            // outlives the threads through the join below.
            threads.emplace_back([&, t] {
                const std::string report = dir.File("thread" + std::to_string(t) + ".txt");
                const std::u16string wideReport = ToUtf16(report);
                for (int call = 0; call < kCallsPerThread; ++call) {
                    // A fresh report each time: ext4 flushes a file that is truncated and rewritten.
                    std::remove(report.c_str());
                    // Adding t spreads the threads over the inputs: thread 3 starts at bitmap 3
                    // and on call 4 takes 7 % 6 = 1.
                    const std::size_t which = static_cast<std::size_t>(call + t) % bitmaps.size();
                    if (BMPReport(bitmapPaths[which].c_str(), wideReport.c_str()) != 999) {
                        ++badResults;
                    }
                    if (ReadReport(report) != expected[which]) ++mismatches;
                }
            });
        }
        // The join stays inside the captured call, so no thread is still printing when the capture
        // ends.
        for (std::thread& thread : threads) thread.join();
    });
    EXPECT_EQ(badResults.load(), 0);
    EXPECT_EQ(mismatches.load(), 0) << "of " << kThreads * kCallsPerThread << " reports";
}

}  // namespace

// Every prefix of a few valid bitmaps and every single-bit change of their headers: each call
// returns 999 and leaves a complete report or exactly one error line, the same on the console.
#include <gtest/gtest.h>

#include <cstdio>

#include "BitmapBuilder.h"
#include "QuorlinBMPStats.h"
#include "ReportFrame.h"
#include "TestSupport.h"

namespace {

using namespace qbs_test;

std::vector<std::pair<const char*, Bitmap>> ValidBitmaps() {
    Bitmap oneBit;
    oneBit.bitsPerPixel = 1;
    oneBit.width = 9;
    oneBit.height = 2;
    oneBit.AddPaletteEntry(0, 0, 0).AddPaletteEntry(250, 240, 230);
    oneBit.pixels = {0xA5, 0x80, 0, 0, 0x5A, 0x00, 0, 0};
    Bitmap eightBit;
    eightBit.bitsPerPixel = 8;
    eightBit.width = 3;
    eightBit.height = 2;
    for (int i = 0; i < 256; ++i) {
        eightBit.AddPaletteEntry(static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), 40);
    }
    eightBit.pixels = {1, 2, 3, 0, 200, 100, 50, 0};
    Bitmap twentyFour = SolidBitmap(3, 2, 24, 30, 60, 90);
    twentyFour.pixels[4] = 255;
    Bitmap thirtyTwo = SolidBitmap(2, -3, 32, 250, 5, 128);
    return {{"1 bpp", oneBit}, {"8 bpp", eightBit}, {"24 bpp", twentyFour}, {"32 bpp", thirtyTwo}};
}

bool IsOneErrorLine(const std::string& text) {
    return text.rfind("Error: ", 0) == 0 && text.find('\n') == text.size() - 1;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The report and the console for one file; counts the faults and keeps the first few to show.
class SweepCheck {
public:
    void Run(const std::string& path, const std::string& report, const std::string& what) {
        // Fresh files rather than truncated ones: ext4 flushes a file that is truncated and rewritten.
        std::remove(path.c_str());
        std::remove(report.c_str());
        WriteFile(path, bytes_);
        const ReportRun run = RunBMPReport(path, report);
        const bool complete = run.report.rfind("\n", 0) == 0 && EndsWith(run.report, kClosing) &&
                              run.console == kBanner;
        const bool oneLine = IsOneErrorLine(run.report) && run.console == kBanner + run.report;
        ++calls_;
        if (run.result != 999 || !(complete || oneLine)) {
            if (++faults_ <= 5) ADD_FAILURE() << what << ":\n" << run.console << "---\n" << run.report;
        }
    }
    std::vector<uint8_t> bytes_;
    int calls_ = 0;
    int faults_ = 0;
};

TEST(Sweep, TruncationsAndHeaderBitFlipsGiveAReportOrOneErrorLine) {
    TempDir dir;
    const std::string path = dir.File("sweep.bmp");
    const std::string report = dir.File("report.txt");
    SweepCheck check;
    for (const auto& [name, bitmap] : ValidBitmaps()) {
        const std::vector<uint8_t> bytes = bitmap.Bytes();
        for (std::size_t length = 0; length <= bytes.size(); ++length) {
            check.bytes_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            check.Run(path, report, std::string(name) + " cut to " + std::to_string(length));
        }
        for (std::size_t bit = 0; bit < 54 * 8; ++bit) {
            check.bytes_ = bytes;
            check.bytes_[bit / 8] = static_cast<uint8_t>(check.bytes_[bit / 8] ^ (1u << (bit % 8)));
            check.Run(path, report, std::string(name) + " bit " + std::to_string(bit) + " flipped");
        }
    }
    EXPECT_EQ(check.faults_, 0) << "of " << check.calls_ << " calls";
}

}  // namespace

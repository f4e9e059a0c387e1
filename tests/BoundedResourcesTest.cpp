// Resources whatever the header says: the section blocks stay small, and every 32-bit offset is
// reached in a file larger than 4 GiB.
#include <gtest/gtest.h>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include <climits>
#include <filesystem>
#include <cstdio>

#include "BitmapBuilder.h"
#include "TestSupport.h"
#include "report/AnalyzeBitmap.h"
#include "report/SectionBlock.h"

namespace {

using namespace qbs_test;

// Upper bound for the heap in use at one time; it leaves 25536 bytes beside the largest block
// expected below, 40000.
constexpr std::size_t kHeapLimit = 64 * 1024;

struct HeapCase {
    const char* name;
    Bitmap bitmap;
    std::size_t largestBlock;  // the one block the sections need for this header
};

// The header claims colorsUsed while entries is what is really stored; the cases let the two
// disagree, such as 4294967295 claimed with 16 stored.
Bitmap WithPalette(uint16_t bitsPerPixel, uint32_t colorsUsed, int entries) {
    Bitmap bitmap;
    bitmap.bitsPerPixel = bitsPerPixel;
    bitmap.colorsUsed = colorsUsed;
    for (int i = 0; i < entries; ++i) bitmap.AddPaletteEntry(1, 2, 3);
    return bitmap;
}

// The 300 bytes of pixels stay the same whatever the dimensions, so a large size claims far more
// data than the file has.
Bitmap Sized(uint16_t bitsPerPixel, int32_t width, int32_t height) {
    Bitmap bitmap;
    bitmap.bitsPerPixel = bitsPerPixel;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.assign(300, 0x7F);
    return bitmap;
}

Bitmap WithOffsets(Bitmap bitmap, uint32_t headerSize, uint32_t pixelDataOffset) {
    bitmap.headerSize = headerSize;
    bitmap.pixelDataOffset = pixelDataOffset;
    return bitmap;
}

// A palette block is expected to hold at most 16 entries of 4 bytes, hence 64, even where fewer
// are stored than claimed. A pixel block holds at most 10000 pixels: 10000 x 3 = 30000 and 10000 x
// 4 = 40000, while 99 x 101 = 9999 pixels stay below the cap and need 29997. Totals are taken
// modulo 2^32, so 65536 squared becomes 0 and needs no block. The palette starts 14 bytes past the
// info header size: 0xFFFFFFF2 + 14 wraps to 0.
std::vector<HeapCase> HeapCases() {
    return {
        {"8 bpp, colors used 0xFFFFFFFF", WithPalette(8, 0xFFFFFFFFu, 16), 64},
        {"8 bpp, colors used 2^30 (size wraps to 0)", WithPalette(8, 0x40000000u, 16), 64},
        {"8 bpp, colors used 0x3FFFFFFF", WithPalette(8, 0x3FFFFFFFu, 0), 64},
        {"4 bpp, colors used 0xFFFFFFF0, palette cut short", WithPalette(4, 0xFFFFFFF0u, 3), 64},
        {"1 bpp, full palette", WithPalette(1, 0, 2), 8},
        {"0 bpp, one entry", WithPalette(0, 0, 1), 4},
        {"24 bpp, (2^31 - 1) x 3", Sized(24, INT_MAX, 3), 30000},
        {"32 bpp, width -2^31", Sized(32, INT_MIN, -1), 40000},
        {"32 bpp, 65536 square (total pixels wrap to 0)", Sized(32, 65536, 65536), 0},
        {"32 bpp, 65537 square (total pixels wrap to 131073)", Sized(32, 65537, 65537), 40000},
        {"24 bpp, 99 x 101", Sized(24, 99, 101), 29997},
        {"24 bpp, pixel data offset 0xFFFFFFFF", WithOffsets(Sized(24, 500, 500), 40, 0xFFFFFFFFu),
         30000},
        {"32 bpp, pixel data offset 2^31", WithOffsets(Sized(32, 500, 500), 40, 0x80000000u),
         40000},
        {"8 bpp, info header size 0xFFFFFFF2 (palette at 0)",
         WithOffsets(WithPalette(8, 0xFFFFFFFFu, 16), 0xFFFFFFF2u, 54), 64},
        {"8 bpp, info header size 0xFFFFFF00 (palette near 2^32)",
         WithOffsets(WithPalette(8, 0, 16), 0xFFFFFF00u, 54), 64},
        {"16 bpp, colors used 0xFFFFFFFF", WithPalette(16, 0xFFFFFFFFu, 0), 0},
    };
}

TEST(BoundedResources, SectionBlocksStaySmallWhateverTheHeaderSays) {
    TempDir dir;
    const std::string path = dir.File("crafted.bmp");
    for (const HeapCase& c : HeapCases()) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.bitmap.Bytes());
        qbs::HeapUse use;
        std::string report;
        // The watch spans only the analysis, so building and writing the crafted file is not
        // counted.
        qbs::WatchHeapUse(&use);
        report = AnalyzeToString(path.c_str());
        // Ends the watch before the counts are read and before use goes out of scope.
        qbs::WatchHeapUse(nullptr);

        EXPECT_EQ(use.largestBlock, c.largestBlock);
        EXPECT_LE(use.largestBlock, 40000u);
        EXPECT_LT(use.peakBytes, kHeapLimit);
        EXPECT_EQ(use.currentBytes, 0u) << "a block was not released";
        EXPECT_EQ(report.substr(report.size() - 2), "\n\n");
    }
}

// 4294967295 x 4 bytes is 4294967292 modulo 2^32, the size the report must print. Row 15 is the
// last of the sixteen listed, and the line after it gives the claimed count, not the number
// stored.
TEST(BoundedResources, HugeColorCountListsSixteenEntriesAndTheWrappedSize) {
    const std::string report = ReportFor(WithPalette(8, 0xFFFFFFFFu, 16).Bytes());
    EXPECT_NE(report.find("Palette Entries:           4294967295\n"
                          "Palette Size:              4294967292 bytes\n"),
              std::string::npos);
    EXPECT_NE(report.find("   15   |   1    2    3 | #010203 |"), std::string::npos);
    EXPECT_NE(report.find("  ...   (showing first 16 of 4294967295 entries)\n"), std::string::npos);
}

// Writes the 54 header bytes at the start and the bytes at offset into a sparse file that is
// length bytes long; false if the file system cannot hold such a file.
bool WriteSparseFile(const std::string& path, uint64_t length, const std::vector<uint8_t>& header,
                     uint64_t offset, const std::vector<uint8_t>& bytes) {
#if defined(_WIN32)
    // Binary mode matters here: text mode would turn a 0x0A byte into two bytes and shift what
    // follows.
    const int fd = _wopen(std::filesystem::u8path(path).c_str(),
                          _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return false;
    const auto size = static_cast<unsigned>(bytes.size());
    bool ok = _chsize_s(fd, static_cast<__int64>(length)) == 0;
    ok = ok && _lseeki64(fd, 0, SEEK_SET) == 0 && _write(fd, header.data(), 54) == 54;
    ok = ok && _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) == static_cast<__int64>(offset) &&
         _write(fd, bytes.data(), size) == static_cast<int>(size);
    // Closing comes first in the condition, so the descriptor is released even when an earlier
    // step failed.
    return _close(fd) == 0 && ok;
#else
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    // Growing the file leaves a hole that reads as zeros, and the position stays at 0, which the
    // header write relies on.
    bool ok = ftruncate(fd, static_cast<off_t>(length)) == 0;
    // Seek and write rather than pwrite: emscripten's pwrite takes a signed 32-bit offset.
    ok = ok && write(fd, header.data(), 54) == 54;
    ok = ok && lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset) &&
         write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
#endif
}

// The sample is read from the pixel data offset even where it lies past what a signed 32-bit
// position can reach; what a failed seek would read instead (byte 54 on) is all zeros.
TEST(BoundedResources, PixelDataPastTwoGibibytesInAFileOverFourGibibytes) {
    TempDir dir;
    const std::string path = dir.File("sparse.bmp");
    // 65536 bytes past 4 GiB, so that the pixels at the highest offset, 0xFFFFFF00, lie inside the
    // file.
    const uint64_t length = (uint64_t{1} << 32) + 65536;
    // The three offsets exceed 2^31 - 1. The first is 2^31 + 54: with its top bit lost it would
    // point at byte 54, where the file holds zeros.
    for (const uint32_t offset : {0x80000036u, 0xC0000000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(offset);
        Bitmap bitmap = SolidBitmap(2, 1, 24, 90, 60, 30);
        bitmap.pixelDataOffset = offset;
        bitmap.fileSize = 0xFFFFFFFFu;
        const std::vector<uint8_t> bytes = bitmap.Bytes();
        if (!WriteSparseFile(path, length, bytes, offset, bitmap.pixels)) {
            GTEST_SKIP() << "the temporary file system does not take a sparse file of 4 GiB";
        }
        qbs::HeapUse use;
        qbs::WatchHeapUse(&use);
        const std::string report = AnalyzeToString(path.c_str());
        qbs::WatchHeapUse(nullptr);
        // Two pixels of 3 bytes each.
        EXPECT_EQ(use.largestBlock, 6u);
        EXPECT_NE(report.find("\nSampling pixel data (2 pixels)...\n"), std::string::npos);
        // 90, 60 and 30 are 0x5A, 0x3C and 0x1E; zeros read from a wrong position would change
        // these figures.
        EXPECT_NE(report.find("Average RGB:               (#5A3C1E)\n"
                              "  Red:                     90.00 (range: 90 - 90)\n"
                              "  Green:                   60.00 (range: 60 - 60)\n"
                              "  Blue:                    30.00 (range: 30 - 30)\n"),
                  std::string::npos);
    }
}

}  // namespace

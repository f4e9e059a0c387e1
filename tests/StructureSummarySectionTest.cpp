// The file structure summary, computed from the headers alone.
#include <gtest/gtest.h>

#include "BitmapBuilder.h"
#include "ReportFrame.h"
#include "TestSupport.h"

namespace {

using namespace qbs_test;

// The result starts at the newline before the heading and stops before kClosing, so the tests
// compare the section without the report's ending.
std::string Summary(const Bitmap& bitmap) {
    return Between(ReportFor(bitmap.Bytes()), "\n--- FILE STRUCTURE SUMMARY ---\n", kClosing);
}

// Pixel data is the stored file size less the pixel offset: 1440054 - 54 = 1440000, which is also
// 800 x 600 x 3. Kilobytes are bytes / 1024, so 1440000 gives 1406.25.
TEST(StructureSummarySection, SizesOfTheFilesParts) {
    Bitmap bitmap;
    bitmap.width = 800;
    bitmap.height = 600;
    bitmap.fileSize = 1440054;
    bitmap.pixelDataOffset = 54;
    EXPECT_EQ(Summary(bitmap),
              "\n--- FILE STRUCTURE SUMMARY ---\n"
              "File Header:               14 bytes\n"
              "Info Header:               40 bytes\n"
              "Color Palette:             0 bytes\n"
              "Pixel Data:                1440000 bytes (1406.25 KB)\n"
              "Total File Size:           1440054 bytes (1406.30 KB)\n");
}

// An entry takes 4 bytes. At 8 bits a count of 0 means 256 entries, 1024 bytes, and 20 means 80
// bytes; at 1 bit, 0 means 2 entries, 8 bytes. The 16, 24 and 32 bit rows expect 0 whatever the
// count.
TEST(StructureSummarySection, PaletteBytesFollowTheEntryCount) {
    struct Case { uint16_t bits; uint32_t colorsUsed; uint32_t bytes; };
    for (const Case c : {Case{8, 0, 1024}, Case{8, 20, 80}, Case{1, 0, 8}, Case{16, 20, 0},
                         Case{24, 20, 0}, Case{32, 256, 0}}) {
        Bitmap bitmap;
        bitmap.bitsPerPixel = c.bits;
        bitmap.colorsUsed = c.colorsUsed;
        const std::string line = "\nColor Palette:             " + std::to_string(c.bytes) + " bytes\n";
        EXPECT_NE(Summary(bitmap).find(line), std::string::npos) << c.bits << " " << c.colorsUsed;
    }
}

TEST(StructureSummarySection, ShowsStoredValuesEvenWhenTheyDisagree) {
    Bitmap bitmap;
    bitmap.headerSize = 124;
    bitmap.fileSize = 100;
    bitmap.pixelDataOffset = 1078;
    // These 500 bytes alone exceed the stored size of 100, so the total line can only come from
    // the header field.
    bitmap.pixels.assign(500, 1);
    const std::string summary = Summary(bitmap);
    EXPECT_NE(summary.find("\nInfo Header:               124 bytes\n"), std::string::npos);
    // The subtraction wraps in 32 unsigned bits: 100 - 1078 = -978, and 4294967296 - 978 =
    // 4294966318.
    EXPECT_NE(summary.find("\nPixel Data:                4294966318 bytes (4194303.04 KB)\n"),
              std::string::npos);
    EXPECT_NE(summary.find("\nTotal File Size:           100 bytes (0.10 KB)\n"), std::string::npos);
}

}  // namespace

// Two whole reports, every byte written out.
#include <gtest/gtest.h>

#include "BitmapBuilder.h"
#include "ReportFrame.h"
#include "TestSupport.h"

namespace {

using namespace qbs_test;

// Follows a direct color image through the public entry point, including the sampling and color
// statistics, which the 8-bit report below does not have. The file is 14 + 40 + 12 = 66 bytes, so
// pixels start at 54 and 12 bytes remain.
TEST(WholeReport, TwentyFourBitImage) {
    // One row of four pixels: white, black, red, green; 12 bytes, no padding.
    Bitmap bitmap;
    bitmap.width = 4;
    // A positive height is a bottom-up image, hence "Image Top-Down: No".
    bitmap.height = 1;
    // Red sums to 255 + 0 + 255 + 0 = 510, an average of 127.50, and green comes to the same; blue
    // has only the white pixel, 255 / 4 = 63.75. Blue's different average would reveal a swap of
    // red and blue.
    bitmap.AddPixel(255, 255, 255).AddPixel(0, 0, 0).AddPixel(255, 0, 0).AddPixel(0, 255, 0);
    // The report prints this stored field as the raw image size, apart from the calculated one;
    // here both are 12.
    bitmap.imageSize = 12;
    TempDir dir;
    // The path is part of the expected text through TitleBlock, so the same string must be used
    // for writing, running and comparing.
    const std::string path = dir.File("four.bmp");
    WriteFile(path, bitmap.Bytes());
    const ReportRun run = RunBMPReport(path, dir.File("four.txt"));

    // The hex color cuts fractions off: 127.5 gives 7F and 63.75 gives 3F, where rounding would
    // give 80 and 40. Brightness weighs red, green and blue by 0.299, 0.587 and 0.114, so the
    // pixels give 1, 0, 0.299 and 0.587, on average 0.4715. Their saturations 0, 0, 1 and 1
    // average 0.5. The resolution is 2835 x 0.0254 = 72.009, shown as 72.01.
    EXPECT_EQ(run.report, TitleBlock(path) +
        "\n--- FILE HEADER INFORMATION ---\n"
        "Magic Number:              0x4D42 (BM)\n"
        "File Size:                 66 bytes (0.06 KB)\n"
        "Reserved Field 1:          0x0000\n"
        "Reserved Field 2:          0x0000\n"
        "Pixel Data Offset:         54 bytes\n"
        "\n--- INFO HEADER INFORMATION ---\n"
        "Info Header Size:          40 bytes\n"
        "Image Width:               4 pixels\n"
        "Image Height:              1 pixels\n"
        "Number of Color Planes:    1\n"
        "Bits Per Pixel:            24\n"
        "Compression Method:        0 (BI_RGB - No Compression)\n"
        "Image Size (raw):          12 bytes (0.01 KB)\n"
        "Horizontal Resolution:     2835 pixels/meter (72.01 DPI)\n"
        "Vertical Resolution:       2835 pixels/meter (72.01 DPI)\n"
        "Colors Used:               0\n"
        "Important Colors:          0 (All colors are important)\n"
        "\n--- IMAGE CHARACTERISTICS ---\n"
        "Total Pixels:              4 (0.00 Megapixels)\n"
        "Aspect Ratio:              4.0000 (4:1)\n"
        "Image Top-Down:            No\n"
        "\n--- COLOR DEPTH INFORMATION ---\n"
        "Bits Per Pixel:            24\n"
        "Bytes Per Pixel:           3\n"
        "Color Type:                24-bit RGB\n"
        "Max Colors:                16,777,216 (24-bit True Color)\n"
        "Row Size (padded):         12 bytes\n"
        "Calculated Image Size:     12 bytes (0.01 KB)\n"
        "\n--- PALETTE INFORMATION ---\n"
        "Palette:                   None (Direct Color)\n"
        "\n--- PIXEL DATA ANALYSIS ---\n"
        "Pixel Data Offset:         54 bytes\n"
        "Remaining File Size:       12 bytes\n"
        "\nSampling pixel data (4 pixels)...\n"
        "\n--- PIXEL COLOR STATISTICS ---\n"
        "Average RGB:               (#7F7F3F)\n"
        "  Red:                     127.50 (range: 0 - 255)\n"
        "  Green:                   127.50 (range: 0 - 255)\n"
        "  Blue:                    63.75 (range: 0 - 255)\n"
        "Average Brightness:       0.4715 (0.0=dark, 1.0=bright)\n"
        "Average Saturation:       0.5000 (0.0=grayscale, 1.0=vivid)\n"
        "Brightness Category:      Medium\n"
        "Color Category:           Normal\n"
        "\n--- FILE STRUCTURE SUMMARY ---\n"
        "File Header:               14 bytes\n"
        "Info Header:               40 bytes\n"
        "Color Palette:             0 bytes\n"
        "Pixel Data:                12 bytes (0.01 KB)\n"
        "Total File Size:           66 bytes (0.06 KB)\n" +
        kClosing);
    // On success the console shows the banner alone; the report text goes only to the file.
    EXPECT_EQ(run.console, kBanner);
}

// Follows an indexed image, whose report has a palette table and goes from the remaining file size
// straight to the structure summary, with no color statistics. The palette moves the pixels to 14
// + 40 + 12 = 66, and 8 pixel bytes make 74.
TEST(WholeReport, EightBitImage) {
    // 2 x 2 pixels, three palette entries, rows of 4 bytes.
    Bitmap bitmap;
    bitmap.width = 2;
    bitmap.height = 2;
    bitmap.bitsPerPixel = 8;
    // This count sets the table to three rows and the palette to 3 x 4 = 12 bytes. "Max Colors"
    // still says 256, as it follows the bit depth.
    bitmap.colorsUsed = 3;
    bitmap.imageSize = 8;
    // The last entry has three different channels, so a mixed-up order would show. Its brightness
    // is (0.299 x 48 + 0.587 x 32 + 0.114 x 16) / 255 = 34.96 / 255, printed as 0.1371.
    bitmap.AddPaletteEntry(0, 0, 0).AddPaletteEntry(255, 255, 255).AddPaletteEntry(0x30, 0x20, 0x10);
    // A row is two palette indexes and two padding bytes, since rows are filled up to a multiple
    // of 4.
    bitmap.pixels = {0, 1, 0, 0, 2, 1, 0, 0};
    TempDir dir;
    const std::string path = dir.File("small.bmp");
    WriteFile(path, bitmap.Bytes());
    const ReportRun run = RunBMPReport(path, dir.File("small.txt"));

    // The ratio is printed as the plain dimensions, 2:2, not reduced to 1:1. Small sizes round to
    // two decimals: 8 / 1024 = 0.0078 gives 0.01, and 74 / 1024 = 0.072 gives 0.07.
    EXPECT_EQ(run.report, TitleBlock(path) +
        "\n--- FILE HEADER INFORMATION ---\n"
        "Magic Number:              0x4D42 (BM)\n"
        "File Size:                 74 bytes (0.07 KB)\n"
        "Reserved Field 1:          0x0000\n"
        "Reserved Field 2:          0x0000\n"
        "Pixel Data Offset:         66 bytes\n"
        "\n--- INFO HEADER INFORMATION ---\n"
        "Info Header Size:          40 bytes\n"
        "Image Width:               2 pixels\n"
        "Image Height:              2 pixels\n"
        "Number of Color Planes:    1\n"
        "Bits Per Pixel:            8\n"
        "Compression Method:        0 (BI_RGB - No Compression)\n"
        "Image Size (raw):          8 bytes (0.01 KB)\n"
        "Horizontal Resolution:     2835 pixels/meter (72.01 DPI)\n"
        "Vertical Resolution:       2835 pixels/meter (72.01 DPI)\n"
        "Colors Used:               3\n"
        "Important Colors:          0 (All colors are important)\n"
        "\n--- IMAGE CHARACTERISTICS ---\n"
        "Total Pixels:              4 (0.00 Megapixels)\n"
        "Aspect Ratio:              1.0000 (2:2)\n"
        "Image Top-Down:            No\n"
        "\n--- COLOR DEPTH INFORMATION ---\n"
        "Bits Per Pixel:            8\n"
        "Bytes Per Pixel:           1\n"
        "Color Type:                8-bit Indexed (256 colors)\n"
        "Max Colors:                256\n"
        "Row Size (padded):         4 bytes\n"
        "Calculated Image Size:     8 bytes (0.01 KB)\n"
        "\n--- PALETTE INFORMATION ---\n"
        "Palette Entries:           3\n"
        "Palette Size:              12 bytes\n"
        "\nPalette Content (first 16 entries):\n"
        "  Index | R    G    B  | Hex RGB   | Brightness\n"
        "--------+---------------+-----------+------------\n"
        "    0   |   0    0    0 | #000000 | 0.0000\n"
        "    1   | 255  255  255 | #FFFFFF | 1.0000\n"
        "    2   |  48   32   16 | #302010 | 0.1371\n"
        "\n--- PIXEL DATA ANALYSIS ---\n"
        "Pixel Data Offset:         66 bytes\n"
        "Remaining File Size:       8 bytes\n"
        "\n--- FILE STRUCTURE SUMMARY ---\n"
        "File Header:               14 bytes\n"
        "Info Header:               40 bytes\n"
        "Color Palette:             12 bytes\n"
        "Pixel Data:                8 bytes (0.01 KB)\n"
        "Total File Size:           74 bytes (0.07 KB)\n" +
        kClosing);
}

}  // namespace

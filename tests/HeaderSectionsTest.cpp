// The file header, info header, image characteristics and color depth sections.
#include <gtest/gtest.h>

#include <functional>

#include "BitmapBuilder.h"
#include "TestSupport.h"

namespace {

using namespace qbs_test;

// A bottom-up 640 x 480 24-bit image with no pixel bytes behind its headers.
Bitmap Vga() {
    Bitmap bitmap;
    // The sizes agree with the dimensions: a row is 640 * 3 = 1920 bytes, 480 rows make 921600,
    // and the 54 header bytes bring the file to 921654. Both are only stored claims, since no
    // pixels follow.
    bitmap.fileSize = 921654;
    bitmap.pixelDataOffset = 54;
    bitmap.width = 640;
    bitmap.height = 480;
    bitmap.bitsPerPixel = 24;
    bitmap.imageSize = 921600;
    return bitmap;
}

// The result keeps the first heading and stops before the palette heading, so the tests here do
// not depend on what the later sections say.
std::string HeaderSections(const std::string& report) {
    return Between(report, "\n--- FILE HEADER INFORMATION ---\n", "\n--- PALETTE INFORMATION ---\n");
}

TEST(HeaderSections, BottomUpVgaImage) {
    // Compared as one text, so the order, column alignment and blank lines count too. KB means
    // 1024 bytes (921654 / 1024 = 900.05), while a megapixel is 1,000,000 pixels (307200 gives
    // 0.31). DPI is pixels per meter times 0.0254: 2835 gives 72.01.
    const std::string expected =
        "\n--- FILE HEADER INFORMATION ---\n"
        "Magic Number:              0x4D42 (BM)\n"
        "File Size:                 921654 bytes (900.05 KB)\n"
        "Reserved Field 1:          0x0000\n"
        "Reserved Field 2:          0x0000\n"
        "Pixel Data Offset:         54 bytes\n"
        "\n--- INFO HEADER INFORMATION ---\n"
        "Info Header Size:          40 bytes\n"
        "Image Width:               640 pixels\n"
        "Image Height:              480 pixels\n"
        "Number of Color Planes:    1\n"
        "Bits Per Pixel:            24\n"
        "Compression Method:        0 (BI_RGB - No Compression)\n"
        "Image Size (raw):          921600 bytes (900.00 KB)\n"
        "Horizontal Resolution:     2835 pixels/meter (72.01 DPI)\n"
        "Vertical Resolution:       2835 pixels/meter (72.01 DPI)\n"
        "Colors Used:               0\n"
        "Important Colors:          0 (All colors are important)\n"
        "\n--- IMAGE CHARACTERISTICS ---\n"
        "Total Pixels:              307200 (0.31 Megapixels)\n"
        "Aspect Ratio:              1.3333 (640:480)\n"
        "Image Top-Down:            No\n"
        "\n--- COLOR DEPTH INFORMATION ---\n"
        "Bits Per Pixel:            24\n"
        "Bytes Per Pixel:           3\n"
        "Color Type:                24-bit RGB\n"
        "Max Colors:                16,777,216 (24-bit True Color)\n"
        "Row Size (padded):         1920 bytes\n"
        "Calculated Image Size:     921600 bytes (900.00 KB)\n";
    EXPECT_EQ(HeaderSections(ReportFor(Vga().Bytes())), expected);
}

TEST(HeaderSections, TopDownImageUsesTheAbsoluteHeight) {
    Bitmap bitmap = Vga();
    // The sign may show only in the Image Height line and as Top-Down. Used signed elsewhere, it
    // would turn the ratio into -1.3333 and wrap the 32-bit pixel total to 4294660096.
    bitmap.height = -480;
    const std::string sections = HeaderSections(ReportFor(bitmap.Bytes()));
    EXPECT_NE(sections.find("Image Height:              -480 pixels\n"), std::string::npos);
    EXPECT_NE(sections.find("Aspect Ratio:              1.3333 (640:480)\n"), std::string::npos);
    EXPECT_NE(sections.find("Image Top-Down:            Yes\n"), std::string::npos);
    EXPECT_NE(sections.find("Total Pixels:              307200 (0.31 Megapixels)\n"),
              std::string::npos);
    EXPECT_NE(sections.find("Calculated Image Size:     921600 bytes (900.00 KB)\n"),
              std::string::npos);
}

// One row of the table: an edit to the VGA bitmap, then the text that must and must not appear in
// the four sections afterwards.
struct LineCase {
    const char* name;
    // Gets a fresh Vga() for each case, so fields it leaves alone keep their 640 x 480, 24-bit
    // values.
    std::function<void(Bitmap&)> change;
    std::vector<std::string> present;  // each a whole line, found after a newline
    std::vector<std::string> absent;
};

// GoogleTest shows a parameter in each test's listing; by default that is the struct's bytes, whose
// pointers change from run to run.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class HeaderLines : public testing::TestWithParam<LineCase> {};

TEST_P(HeaderLines, ShowTheFieldsAsStoredWithTheirGlosses) {
    const LineCase& c = GetParam();
    Bitmap bitmap = Vga();
    c.change(bitmap);
    const std::string sections = HeaderSections(ReportFor(bitmap.Bytes()));
    for (const std::string& line : c.present) {
        // The leading newline ties the match to the start of a line. An entry may span two lines,
        // which then also proves that nothing is printed between them.
        EXPECT_NE(sections.find("\n" + line), std::string::npos) << line << "\nin:" << sections;
    }
    for (const std::string& text : c.absent) {
        // Searched without a newline, because these are fragments that could stand anywhere in a
        // line, such as "-nan" or "Color Type".
        EXPECT_EQ(sections.find(text), std::string::npos) << text << "\nin:" << sections;
    }
}

// Products are kept modulo 2^32: 100000 * 100000 = 10000000000 leaves 1410065408, and rows of
// 262144 bytes times 16384 make exactly 2^32, shown as 0. The aspect ratio is a floating-point
// division, so a zero height gives inf or nan rather than a crash, and nan must print without a
// sign. Bytes per pixel round up, so 1 and 2 bits take 1 byte but 0 bits take 0. The palette note
// counts 2^bits colors, hence "All 1 colors" at depth 0; it is absent at 16 and 32 bits, and when
// Colors Used is not zero.
const LineCase kLineCases[] = {
    {"HeightZero", [](Bitmap& b) { b.height = 0; },
     {"Total Pixels:              0 (0.00 Megapixels)\n",
      "Aspect Ratio:              inf (640:0)\n", "Image Top-Down:            No\n",
      "Calculated Image Size:     0 bytes (0.00 KB)\n"}, {}},
    {"WidthAndHeightZero", [](Bitmap& b) { b.width = 0; b.height = 0; },
     {"Aspect Ratio:              nan (0:0)\n"}, {"-nan"}},
    {"WidthZero", [](Bitmap& b) { b.width = 0; b.height = 5; },
     {"Aspect Ratio:              0.0000 (0:5)\n", "Row Size (padded):         0 bytes\n",
      "Calculated Image Size:     0 bytes (0.00 KB)\n"}, {}},
    // -2^31 keeps its bit pattern: unsigned in total pixels, signed in the aspect ratio.
    {"WidthMinimum", [](Bitmap& b) { b.width = INT32_MIN; b.height = 1; },
     {"Image Width:               -2147483648 pixels\n",
      "Total Pixels:              2147483648 (2147.48 Megapixels)\n",
      "Aspect Ratio:              -2147483648.0000 (-2147483648:1)\n"}, {}},
    {"WidthMinimumHeightZero", [](Bitmap& b) { b.width = INT32_MIN; b.height = 0; },
     {"Aspect Ratio:              -inf (-2147483648:0)\n"}, {}},
    {"TotalPixelsWrap", [](Bitmap& b) { b.width = 100000; b.height = 100000; },
     {"Total Pixels:              1410065408 (1410.07 Megapixels)\n"}, {}},
    {"TotalPixelsWrapToZero", [](Bitmap& b) { b.width = 65536; b.height = 65536; },
     {"Total Pixels:              0 (0.00 Megapixels)\n"}, {}},
    {"CalculatedSizeWraps",
     [](Bitmap& b) { b.bitsPerPixel = 32; b.width = 65536; b.height = 16384; },
     {"Row Size (padded):         262144 bytes\n",
      "Calculated Image Size:     0 bytes (0.00 KB)\n"}, {}},
    {"NegativeResolution", [](Bitmap& b) { b.horizontalResolution = -3780; },
     {"Horizontal Resolution:     -3780 pixels/meter (-96.01 DPI)\n"}, {}},
    {"RawSizeZero", [](Bitmap& b) { b.imageSize = 0; },
     {"Image Size (raw):          0 bytes (0 - compressed or can be calculated)\n"}, {}},
    {"RawSizeOne", [](Bitmap& b) { b.imageSize = 1; },
     {"Image Size (raw):          1 bytes (0.00 KB)\n"}, {}},
    {"ImportantColorsSet", [](Bitmap& b) { b.importantColors = 3; },
     {"Important Colors:          3\n"}, {"All colors are important"}},
    {"ColorsUsedEightBit", [](Bitmap& b) { b.bitsPerPixel = 8; },
     {"Colors Used:               0 (All 256 colors in palette)\n",
      "Color Type:                8-bit Indexed (256 colors)\n", "Max Colors:                256\n"},
     {}},
    {"ColorsUsedOneBit", [](Bitmap& b) { b.bitsPerPixel = 1; },
     {"Colors Used:               0 (All 2 colors in palette)\n",
      "Bytes Per Pixel:           1\n",
      "Color Type:                1-bit Monochrome (2 colors)\n", "Max Colors:                2\n"},
     {}},
    {"ColorsUsedZeroBit", [](Bitmap& b) { b.bitsPerPixel = 0; },
     {"Colors Used:               0 (All 1 colors in palette)\n",
      "Bytes Per Pixel:           0\n"}, {"Color Type"}},
    {"FourBit", [](Bitmap& b) { b.bitsPerPixel = 4; },
     {"Color Type:                4-bit Indexed (16 colors)\n", "Max Colors:                16\n"},
     {}},
    {"ColorsUsedSetHasNoNote", [](Bitmap& b) { b.bitsPerPixel = 8; b.colorsUsed = 5; },
     {"Colors Used:               5\n"}, {"colors in palette"}},
    {"ThirtyTwoBit", [](Bitmap& b) { b.bitsPerPixel = 32; },
     {"Colors Used:               0\n", "Bytes Per Pixel:           4\n",
      "Color Type:                32-bit ARGB (with Alpha Channel)\n",
      "Max Colors:                4,294,967,296 (32-bit with transparency)\n"}, {}},
    // Depths without a color type go straight from bytes per pixel to the row size.
    {"SixteenBit", [](Bitmap& b) { b.bitsPerPixel = 16; },
     {"Colors Used:               0\n",
      "Bytes Per Pixel:           2\nRow Size (padded):         1280 bytes\n"}, {"Color Type"}},
    {"FortyEightBit", [](Bitmap& b) { b.bitsPerPixel = 48; },
     {"Bytes Per Pixel:           6\nRow Size (padded):         3840 bytes\n"}, {"Color Type"}},
    {"TwoBit", [](Bitmap& b) { b.bitsPerPixel = 2; },
     {"Bytes Per Pixel:           1\nRow Size (padded):         160 bytes\n"}, {"Max Colors"}},
    {"ReservedAndPlanes",
     [](Bitmap& b) { b.reserved1 = 0xBEEF; b.reserved2 = 0x12; b.colorPlanes = 7; },
     {"Reserved Field 1:          0xBEEF\n", "Reserved Field 2:          0x0012\n",
      "Number of Color Planes:    7\n"}, {}},
};

// The row names become test names, which GoogleTest requires to be unique and free of spaces and
// punctuation; a new row has to follow that.
INSTANTIATE_TEST_SUITE_P(Table, HeaderLines, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(HeaderSections, CompressionNames) {
    // Codes 0 to 5 have names. 6 is the first without one, and 0xFFFFFFFF is the largest the field
    // holds; it must print as 4294967295, not as -1.
    const std::pair<uint32_t, const char*> names[] = {
        {0, " (BI_RGB - No Compression)\n"}, {1, " (BI_RLE8 - RLE 8-bit)\n"},
        {2, " (BI_RLE4 - RLE 4-bit)\n"},     {3, " (BI_BITFIELDS - Bitfields)\n"},
        {4, " (BI_JPEG - JPEG)\n"},          {5, " (BI_PNG - PNG)\n"},
        {6, " (Unknown)\n"},                 {0xFFFFFFFFu, " (Unknown)\n"},
    };
    for (const auto& [code, name] : names) {
        // Only the code changes; the image stays 24-bit without pixel data, so the report has to
        // get past the headers even for a compression it does not know.
        Bitmap bitmap = Vga();
        bitmap.compression = code;
        // Each name begins with a space and ends with a newline, so together with the leading
        // newline the search covers one whole line.
        const std::string line = "\nCompression Method:        " + std::to_string(code) + name;
        EXPECT_NE(ReportFor(bitmap.Bytes()).find(line), std::string::npos) << line;
    }
}

}  // namespace

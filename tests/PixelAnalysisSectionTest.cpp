// The pixel data analysis section and the color statistics of the sample.
#include <gtest/gtest.h>

#include <cmath>

#include "BitmapBuilder.h"
#include "TestSupport.h"
#include "report/ReportSections.h"

namespace {

using namespace qbs_test;

// Each bitmap goes through the full report and the pixel section is compared with expected text,
// whole or in part. Two lines on offset and remaining size come first in every case; sampling and
// color statistics follow only for 24 and 32 bits with a nonzero pixel count. The sample is a
// plain run of pixels from the data offset, sized by width times height up to 10000, and the
// averages divide by that size even when the file holds less. The category functions are also
// called directly, at their bounds.
std::string PixelSection(const Bitmap& bitmap) {
    return Between(ReportFor(bitmap.Bytes()), "\n--- PIXEL DATA ANALYSIS ---\n",
                   "\n--- FILE STRUCTURE SUMMARY ---\n");
}

// The remaining size is the file size from the header minus the offset, not a count of bytes
// actually present.
std::string Head(uint32_t offset, uint32_t remaining) {
    return "\n--- PIXEL DATA ANALYSIS ---\n"
           "Pixel Data Offset:         " + std::to_string(offset) + " bytes\n"
           "Remaining File Size:       " + std::to_string(remaining) + " bytes\n";
}

// The number is the announced sample size; fewer pixels may be visited when the file is short.
std::string Sampling(uint32_t pixels) {
    return "\nSampling pixel data (" + std::to_string(pixels) + " pixels)...\n"
           "\n--- PIXEL COLOR STATISTICS ---\n";
}

TEST(PixelAnalysisSection, OnlyTrueColorImagesAreSampled) {
    for (const uint16_t bits : {1, 8, 16}) {
        Bitmap bitmap;
        bitmap.bitsPerPixel = bits;
        bitmap.pixels.assign(64, 0x40);
        EXPECT_EQ(PixelSection(bitmap), Head(54, 64));
    }
    // No pixels to sample: total pixels 0.
    Bitmap empty = SolidBitmap(0, 5, 24, 1, 2, 3);
    // The 12 bytes are there, but a width of 0 makes the pixel count 0 and the section ends after
    // its head.
    empty.pixels.assign(12, 9);
    EXPECT_EQ(PixelSection(empty), Head(54, 12));
}

TEST(PixelAnalysisSection, RemainingSizeWrapsWhenTheOffsetPassesTheFileSize) {
    Bitmap bitmap;
    bitmap.fileSize = 1000;
    bitmap.pixelDataOffset = 1078;
    // 1000 - 1078 is -78, which as an unsigned 32-bit value is 4294967296 - 78 = 4294967218.
    EXPECT_EQ(PixelSection(bitmap), Head(1078, 4294967218u));
}

TEST(PixelAnalysisSection, SampleIsCappedAtTenThousandPixels) {
    struct Case { int32_t width, height; uint32_t sample; };
    // 99 x 101 stays one below the cap. 65536 x 32768 is 2^31, one more than a signed 32-bit
    // product can hold, and must still count as large. Two negative dimensions multiply to a
    // positive 6.
    for (const Case c : {Case{100, 100, 10000}, Case{99, 101, 9999}, Case{65536, 32768, 10000},
                         Case{-3, -2, 6}}) {
        Bitmap bitmap;
        bitmap.width = c.width;
        bitmap.height = c.height;
        // Ten pixels of data are enough for all cases, because the announced sample follows from
        // the dimensions alone.
        bitmap.pixels.assign(30, 0);
        const std::string section = PixelSection(bitmap);
        EXPECT_NE(section.find(Sampling(c.sample)), std::string::npos) << section;
    }
}

TEST(PixelAnalysisSection, WhiteSampleAveragesJustBelow255) {
    // 255 * 49 times the double nearest 1/49 is 254.99999999999997: the channels round to 255.00
    // while the hex code truncates to FE.
    const Bitmap bitmap = SolidBitmap(7, 7, 32, 255, 255, 255);
    EXPECT_EQ(PixelSection(bitmap),
              Head(54, 7 * 7 * 4) + Sampling(49) +
                  "Average RGB:               (#FEFEFE)\n"
                  "  Red:                     255.00 (range: 255 - 255)\n"
                  "  Green:                   255.00 (range: 255 - 255)\n"
                  "  Blue:                    255.00 (range: 255 - 255)\n"
                  "Average Brightness:       1.0000 (0.0=dark, 1.0=bright)\n"
                  "Average Saturation:       0.0000 (0.0=grayscale, 1.0=vivid)\n"
                  "Brightness Category:      Very Light\n"
                  "Color Category:           Grayscale/Monochrome\n");
}

TEST(PixelAnalysisSection, BlackSample) {
    // Rows of 4 pixels take 12 bytes and need no padding, so 16 pixels make 48 bytes. The largest
    // channel is 0, and saturation, which is relative to it, must come out as 0.
    const Bitmap bitmap = SolidBitmap(4, 4, 24, 0, 0, 0);
    EXPECT_EQ(PixelSection(bitmap),
              Head(54, 48) + Sampling(16) +
                  "Average RGB:               (#000000)\n"
                  "  Red:                     0.00 (range: 0 - 0)\n"
                  "  Green:                   0.00 (range: 0 - 0)\n"
                  "  Blue:                    0.00 (range: 0 - 0)\n"
                  "Average Brightness:       0.0000 (0.0=dark, 1.0=bright)\n"
                  "Average Saturation:       0.0000 (0.0=grayscale, 1.0=vivid)\n"
                  "Brightness Category:      Very Dark\n"
                  "Color Category:           Grayscale/Monochrome\n");
}

TEST(PixelAnalysisSection, ShortReadStillDividesByTheFullSample) {
    // 10 x 10 pixels announced, but the file ends 30 bytes after the offset: the first 10 pixels
    // are visited and every average is a tenth of their mean.
    Bitmap bitmap;
    bitmap.width = 10;
    bitmap.height = 10;
    // One such pixel has brightness (29.9 + 29.35 + 22.8) / 255 = 0.3218 and saturation (200 - 50)
    // / 200 = 0.75. Ten of them divided by 100 give the 0.0322 and 0.0750 below. The ranges cover
    // visited pixels only, so they do not drop to 0.
    for (int i = 0; i < 10; ++i) bitmap.AddPixel(100, 50, 200);
    EXPECT_EQ(PixelSection(bitmap),
              Head(54, 30) + Sampling(100) +
                  "Average RGB:               (#0A0514)\n"
                  "  Red:                     10.00 (range: 100 - 100)\n"
                  "  Green:                   5.00 (range: 50 - 50)\n"
                  "  Blue:                    20.00 (range: 200 - 200)\n"
                  "Average Brightness:       0.0322 (0.0=dark, 1.0=bright)\n"
                  "Average Saturation:       0.0750 (0.0=grayscale, 1.0=vivid)\n"
                  "Brightness Category:      Very Dark\n"
                  "Color Category:           Grayscale/Monochrome\n");
}

TEST(PixelAnalysisSection, PixelCutShortByTheFileTakesZeroForMissingBytes) {
    // Three whole pixels and the blue byte of a fourth.
    Bitmap bitmap;
    bitmap.width = 2;
    bitmap.height = 2;
    for (int i = 0; i < 3; ++i) bitmap.AddPixel(200, 200, 200);
    // The fourth pixel counts as visited because its first byte is present. Red and green become
    // 600 / 4 = 150 with a minimum of 0, while blue has all four values and stays at 200.
    bitmap.pixels.push_back(200);
    const std::string section = PixelSection(bitmap);
    EXPECT_NE(section.find("  Red:                     150.00 (range: 0 - 200)\n"
                           "  Green:                   150.00 (range: 0 - 200)\n"
                           "  Blue:                    200.00 (range: 200 - 200)\n"),
              std::string::npos)
        << section;
}

TEST(PixelAnalysisSection, SampleRunsThroughRowPadding) {
    // 3 pixels of 24 bits leave 3 padding bytes per row; they form the sample's fourth pixel, and
    // the fifth is the second row's first pixel. The last stored pixel is outside the sample.
    Bitmap bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    for (int i = 0; i < 3; ++i) bitmap.AddPixel(0, 0, 0);
    bitmap.pixels.insert(bitmap.pixels.end(), {0x11, 0x22, 0x33});  // blue, green, red
    // The sample is 3 x 2 = 6 pixels, or 18 bytes: three black, the padding, then two black. Only
    // the padding adds color, so red is 51 / 6 = 8.50, green 34 / 6 = 5.67 and blue 17 / 6 = 2.83.
    // The white pixel is the seventh and would raise the maxima to 255 if it were read.
    bitmap.AddPixel(0, 0, 0).AddPixel(0, 0, 0).AddPixel(255, 255, 255);
    bitmap.pixels.insert(bitmap.pixels.end(), {0, 0, 0});
    const std::string section = PixelSection(bitmap);
    EXPECT_NE(section.find("  Red:                     8.50 (range: 0 - 51)\n"
                           "  Green:                   5.67 (range: 0 - 34)\n"
                           "  Blue:                    2.83 (range: 0 - 17)\n"),
              std::string::npos)
        << section;
}

TEST(PixelAnalysisSection, FourthByteOfThirtyTwoBitPixelsIsIgnored) {
    Bitmap opaque, clear;
    for (Bitmap* bitmap : {&opaque, &clear}) {
        bitmap->bitsPerPixel = 32;
        bitmap->width = 3;
        bitmap->compression = bitmap == &clear ? 3 : 0;  // bit fields are sampled the same way
    }
    // Both bitmaps hold the same colors and differ in every fourth byte, so equal sections show
    // that this byte enters no statistic. The averages 40, 50 and 60 are 28, 32 and 3C in hex.
    opaque.AddPixel(10, 20, 30, 255).AddPixel(40, 50, 60, 255).AddPixel(70, 80, 90, 255);
    clear.AddPixel(10, 20, 30, 0).AddPixel(40, 50, 60, 7).AddPixel(70, 80, 90, 128);
    const std::string section = PixelSection(opaque);
    EXPECT_NE(section.find("Average RGB:               (#28323C)\n"), std::string::npos) << section;
    EXPECT_EQ(section, PixelSection(clear));
}

TEST(PixelAnalysisSection, CategoryBoundsAreExclusiveAbove) {
    struct Bound { double value; const char* brightness; const char* color; };
    // Both functions get the same values, so each row checks two scales at once. A value equal to
    // a bound belongs to the category above it: 0.2 is already Dark, while the nearest double
    // below it is still Very Dark. Brightness changes at 0.2, 0.4, 0.6 and 0.8, color at 0.1, 0.3
    // and 0.7.
    const Bound bounds[] = {
        {0.0, "Very Dark", "Grayscale/Monochrome"},
        {std::nextafter(0.1, 0.0), "Very Dark", "Grayscale/Monochrome"},
        {0.1, "Very Dark", "Desaturated"},
        {std::nextafter(0.2, 0.0), "Very Dark", "Desaturated"},
        {0.2, "Dark", "Desaturated"},
        {0.3, "Dark", "Normal"},
        {0.4, "Medium", "Normal"},
        {0.6, "Light", "Normal"},
        {std::nextafter(0.7, 0.0), "Light", "Normal"},
        {0.7, "Light", "Highly Saturated"},
        {std::nextafter(0.8, 0.0), "Light", "Highly Saturated"},
        {0.8, "Very Light", "Highly Saturated"},
        {1.0, "Very Light", "Highly Saturated"},
    };
    for (const Bound& b : bounds) {
        // The names are compared as text, not as pointers.
        EXPECT_STREQ(qbs::BrightnessCategory(b.value), b.brightness) << b.value;
        EXPECT_STREQ(qbs::ColorCategory(b.value), b.color) << b.value;
    }
}

}  // namespace

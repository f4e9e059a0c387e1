// The sampling loop takes the color metrics' per-byte terms from tables. These tests prove that
// the tables and the metrics made from them give the very doubles of the metrics computed one
// operation at a time, bit for bit, for every channel value and every color.
#include <gtest/gtest.h>

#include <cstdint>

#include "Bits.h"
#include "color/ColorMetrics.h"

namespace {

using qbs_test::Bits;

// Read through volatile so that the compiler cannot fold the reference into the tables' own
// constant evaluation: the reference is run-time arithmetic.
volatile double gRedWeight = 0.299;
volatile double gGreenWeight = 0.587;
volatile double gBlueWeight = 0.114;
volatile double gInverse255 = 1.0 / 255.0;

double ReferenceBrightness(unsigned red, unsigned green, unsigned blue) {
    const double b = static_cast<double>(blue) * gBlueWeight;
    const double g = static_cast<double>(green) * gGreenWeight;
    double s = b + g;
    const double r = static_cast<double>(red) * gRedWeight;
    s = s + r;
    return s * gInverse255;
}

TEST(ColorTables, EveryTermIsTheProductComputedAtRunTime) {
    for (unsigned channel = 0; channel < 256; ++channel) {
        const double value = static_cast<double>(channel);
        SCOPED_TRACE(channel);
        EXPECT_EQ(Bits(qbs::kChannelTerms.blueWeighted[channel]), Bits(value * gBlueWeight));
        EXPECT_EQ(Bits(qbs::kChannelTerms.greenWeighted[channel]), Bits(value * gGreenWeight));
        EXPECT_EQ(Bits(qbs::kChannelTerms.redWeighted[channel]), Bits(value * gRedWeight));
        EXPECT_EQ(Bits(qbs::kChannelTerms.scaled[channel]), Bits(value * gInverse255));
    }
}

TEST(ColorTables, ReferenceAgreesWithTheKnownValues) {
    EXPECT_EQ(Bits(ReferenceBrightness(255, 255, 255)), Bits(1.0));
    EXPECT_EQ(Bits(ReferenceBrightness(1, 1, 1)), Bits(1.0 / 255.0));
    EXPECT_EQ(Bits(ReferenceBrightness(255, 0, 0)), Bits(0.29899999999999993));
}

// Saturations worked out outside this code base, one IEEE double operation at a time: each channel
// times the double nearest 1/255, then (max - min) / max, and 0 for black. A comment gives what the
// same division on the raw bytes would make instead.
TEST(ColorTables, KnownSaturationsLookedUpAndComputed) {
    struct Case {
        uint8_t red, green, blue;
        double saturation;
    };
    const Case cases[] = {
        {33, 1, 1, 0x1.f07c1f07c1f09p-1},  // 0x1.f07c1f07c1f08p-1
        {1, 34, 1, 0x1.f0f0f0f0f0f0ep-1},  // 0x1.f0f0f0f0f0f0fp-1
        {7, 3, 51, 0x1.e1e1e1e1e1e1ep-1},
        {250, 3, 120, 0x1.f9db22d0e5604p-1},
        {17, 200, 255, 0x1.ddddddddddddep-1},
        {199, 99, 160, 0x1.0149539e3b2d0p-1},
        {128, 127, 126, 0x1.fffffffffffe0p-7},  // 0x1p-6
        {254, 255, 253, 0x1.0101010101000p-7},  // 0x1.0101010101010p-7
        {200, 100, 100, 0.5},
        {3, 2, 1, 0x1.5555555555555p-1},
        {0, 90, 255, 1.0},
        {9, 9, 9, 0.0},
        {0, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.red} << "," << int{c.green} << "," << int{c.blue});
        // Read through volatile, so that the compiler cannot work the value out while compiling.
        volatile uint8_t red = c.red, green = c.green, blue = c.blue;
        EXPECT_EQ(Bits(qbs::LookUpSaturation(red, green, blue)), Bits(c.saturation));
        EXPECT_EQ(Bits(qbs::ComputeSaturation(red, green, blue)), Bits(c.saturation));
    }
}

// All 2^24 colors, so that no tie, no gray and no zero channel is left out.
TEST(ColorTables, LookedUpMetricsEqualTheComputedOnesForEveryColor) {
    uint32_t brightnessMismatches = 0, saturationMismatches = 0;
    uint32_t firstBad = UINT32_MAX;
    for (uint32_t color = 0; color < (1u << 24); ++color) {
        const uint8_t red = static_cast<uint8_t>(color >> 16);
        const uint8_t green = static_cast<uint8_t>(color >> 8);
        const uint8_t blue = static_cast<uint8_t>(color);
        const bool brightnessBad = Bits(qbs::LookUpBrightness(red, green, blue)) !=
                                   Bits(ReferenceBrightness(red, green, blue));
        const bool saturationBad = Bits(qbs::LookUpSaturation(red, green, blue)) !=
                                   Bits(qbs::ComputeSaturation(red, green, blue));
        brightnessMismatches += brightnessBad;
        saturationMismatches += saturationBad;
        if ((brightnessBad || saturationBad) && firstBad == UINT32_MAX) firstBad = color;
    }
    EXPECT_EQ(brightnessMismatches, 0u) << "first differing color 0x" << std::hex << firstBad;
    EXPECT_EQ(saturationMismatches, 0u) << "first differing color 0x" << std::hex << firstBad;
}

// The computed brightness that the palette section uses is the reference too.
TEST(ColorTables, ComputedMetricsEqualTheReferenceOnAGrid) {
    for (unsigned red = 0; red < 256; red += 3) {
        for (unsigned green = 0; green < 256; green += 5) {
            for (unsigned blue = 0; blue < 256; ++blue) {
                const uint8_t r = static_cast<uint8_t>(red), g = static_cast<uint8_t>(green),
                              b = static_cast<uint8_t>(blue);
                ASSERT_EQ(Bits(qbs::ComputeBrightness(r, g, b)),
                          Bits(ReferenceBrightness(red, green, blue)))
                    << red << " " << green << " " << blue;
            }
        }
    }
}

}  // namespace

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

double ReferenceSaturation(unsigned red, unsigned green, unsigned blue) {
    const double r = static_cast<double>(red) * gInverse255;
    const double g = static_cast<double>(green) * gInverse255;
    const double b = static_cast<double>(blue) * gInverse255;
    double maximum = r;
    if (g > maximum) maximum = g;
    if (b > maximum) maximum = b;
    double minimum = r;
    if (g < minimum) minimum = g;
    if (b < minimum) minimum = b;
    if (maximum == 0.0) return 0.0;
    return (maximum - minimum) / maximum;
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
    EXPECT_EQ(Bits(ReferenceSaturation(33, 1, 1)), Bits(0.9696969696969698));
    EXPECT_EQ(Bits(ReferenceSaturation(200, 100, 100)), Bits(0.5));
    EXPECT_EQ(Bits(ReferenceSaturation(3, 2, 1)), Bits(0.6666666666666666));
    EXPECT_EQ(Bits(ReferenceSaturation(0, 0, 0)), Bits(0.0));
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
                                   Bits(ReferenceSaturation(red, green, blue));
        brightnessMismatches += brightnessBad;
        saturationMismatches += saturationBad;
        if ((brightnessBad || saturationBad) && firstBad == UINT32_MAX) firstBad = color;
    }
    EXPECT_EQ(brightnessMismatches, 0u) << "first differing color 0x" << std::hex << firstBad;
    EXPECT_EQ(saturationMismatches, 0u) << "first differing color 0x" << std::hex << firstBad;
}

// The computed metrics that the palette section uses are the reference too.
TEST(ColorTables, ComputedMetricsEqualTheReferenceOnAGrid) {
    for (unsigned red = 0; red < 256; red += 3) {
        for (unsigned green = 0; green < 256; green += 5) {
            for (unsigned blue = 0; blue < 256; ++blue) {
                const uint8_t r = static_cast<uint8_t>(red), g = static_cast<uint8_t>(green),
                              b = static_cast<uint8_t>(blue);
                ASSERT_EQ(Bits(qbs::ComputeBrightness(r, g, b)),
                          Bits(ReferenceBrightness(red, green, blue)))
                    << red << " " << green << " " << blue;
                ASSERT_EQ(Bits(qbs::ComputeSaturation(r, g, b)),
                          Bits(ReferenceSaturation(red, green, blue)))
                    << red << " " << green << " " << blue;
            }
        }
    }
}

}  // namespace

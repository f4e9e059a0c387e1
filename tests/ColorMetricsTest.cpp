// Brightness and saturation, compared bit for bit: the report prints sums of these values, so the
// last bit of each matters.
#include <gtest/gtest.h>

#include "Bits.h"
#include "color/ColorMetrics.h"

namespace {

using qbs_test::Bits;

#define EXPECT_SAME_DOUBLE(actual, expected) EXPECT_EQ(Bits(actual), Bits(expected)) << (actual)

struct ColorCase {
    uint8_t red, green, blue;
    double brightness, saturation;
};

TEST(ColorMetrics, KnownColorsGiveExactDoubles) {
    const ColorCase cases[] = {
        {0, 0, 0, 0.0, 0.0},
        {255, 255, 255, 1.0, 0.0},
        // The weights summed blue first make exactly 1.0, so (1, 1, 1) is exactly 1/255.
        {1, 1, 1, 1.0 / 255.0, 0.0},
        // Multiplying by 1/255 lands one ulp below 0.299; dividing by 255 would not.
        {255, 0, 0, 0.29899999999999993, 1.0},
        {0, 255, 0, 0.587, 1.0},
        {0, 0, 255, 0.114, 1.0},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.red} << "," << int{c.green} << "," << int{c.blue});
        EXPECT_SAME_DOUBLE(qbs::ComputeBrightness(c.red, c.green, c.blue), c.brightness);
        EXPECT_SAME_DOUBLE(qbs::ComputeSaturation(c.red, c.green, c.blue), c.saturation);
    }
}

TEST(ColorMetrics, SaturationWorksOnScaledChannels) {
    // (33 - 1) / 33 on the raw channels would give ...697.
    EXPECT_SAME_DOUBLE(qbs::ComputeSaturation(33, 1, 1), 0.9696969696969698);
    EXPECT_SAME_DOUBLE(qbs::ComputeSaturation(200, 100, 100), 0.5);
    EXPECT_SAME_DOUBLE(qbs::ComputeSaturation(3, 2, 1), 0.6666666666666666);
    // The order of the channels does not change the result.
    EXPECT_SAME_DOUBLE(qbs::ComputeSaturation(1, 33, 1), 0.9696969696969698);
    EXPECT_SAME_DOUBLE(qbs::ComputeSaturation(1, 1, 33), 0.9696969696969698);
}

TEST(ColorMetrics, GraysHaveNoSaturationAndOneZeroChannelGivesFullSaturation) {
    for (unsigned x = 0; x < 256; ++x) {
        const uint8_t v = static_cast<uint8_t>(x);
        EXPECT_SAME_DOUBLE(qbs::ComputeSaturation(v, v, v), 0.0);
    }
    for (unsigned x = 1; x < 256; x += 7) {
        for (unsigned y = 0; y < 256; y += 11) {
            const uint8_t a = static_cast<uint8_t>(x), b = static_cast<uint8_t>(y);
            EXPECT_SAME_DOUBLE(qbs::ComputeSaturation(a, b, 0), 1.0);
            EXPECT_SAME_DOUBLE(qbs::ComputeSaturation(0, a, b), 1.0);
            EXPECT_SAME_DOUBLE(qbs::ComputeSaturation(b, 0, a), 1.0);
        }
    }
}

}  // namespace

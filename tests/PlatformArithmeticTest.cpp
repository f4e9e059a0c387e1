// Double arithmetic that a compiler or processor could change from one target to another.
#include <gtest/gtest.h>

#include <cstdint>

#include "Bits.h"
#include "color/ColorMetrics.h"

namespace {

using qbs_test::Bits;

// Colors whose brightness comes out one ulp different when a multiply and the add that follows it
// are fused (GCC's default on ARM64 and other FMA targets) or when the sum is kept in x87 extended
// precision. The expected values are the weighted sum taken one IEEE double operation at a time,
// blue term plus green term, plus red term, times the double nearest 1/255, worked out outside
// this code base.
TEST(PlatformArithmetic, BrightnessIsOneRoundingPerOperation) {
    struct Case {
        uint8_t red, green, blue;
        double brightness;
    };
    const Case cases[] = {
        {7, 23, 151, 0x1.077e46fb348cbp-3},
        {9, 5, 46, 0x1.5d343e7bec905p-5},
        {11, 9, 66, 0x1.028bc30ed57d6p-4},
        {12, 7, 31, 0x1.68cd2743eff83p-5},
        {14, 69, 216, 0x1.1656d9ec5af29p-2},
        {15, 179, 166, 0x1.01f8c175af070p-1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.red} << "," << int{c.green} << "," << int{c.blue});
        // Read through volatile, so that the compiler cannot work the value out while compiling,
        // where it would round each operation whatever the target does at run time.
        volatile uint8_t red = c.red, green = c.green, blue = c.blue;
        const double brightness = qbs::ComputeBrightness(red, green, blue);
        EXPECT_EQ(Bits(brightness), Bits(c.brightness)) << brightness;
    }
}

}  // namespace

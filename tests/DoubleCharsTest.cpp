// The shortest form of a double, as the JSON values are written: std::to_chars's choice on every
// target, also where it is made from the C library's printf.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "report/DoubleChars.h"

namespace {

std::string Shortest(double value) {
    char digits[64];
    const std::to_chars_result result = qbs::ShortestDoubleChars(digits, digits + sizeof digits, value);
    EXPECT_EQ(result.ec, std::errc{});
    return std::string(digits, result.ptr);
}

TEST(DoubleChars, ShortestPicksFixedOrScientificAsToCharsDoes) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {123.456, "123.456"},
        {0.001, "0.001"},            // five characters either way: fixed
        {0.0001, "1e-04"},
        {1e-7, "1e-07"},
        {12345678.0, "12345678"},
        {1e16, "1e+16"},
        // 21 characters against 22; of those, the exact value is the closest
        {123456789012345680000.0, "123456789012345683968"},
        {1e20, "1e+20"},
        {0.30000000000000004, "0.30000000000000004"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(Shortest(c.value), c.text) << c.text;
}

TEST(DoubleChars, ShortestReadsBackAsTheSameDouble) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    for (int i = 0; i < 10000; ++i) {
        const double value = spread(random) / static_cast<double>(1 + i % 1000);
        const std::string text = Shortest(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

}  // namespace

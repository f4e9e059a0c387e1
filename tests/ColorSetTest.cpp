// The exact color set on each of its routes: the inline table, a table sized up front, a table that
// outgrows what it was told, and the bitset of a large picture past 16,384 colors.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "decode/ColorSet.h"

namespace {

struct ColorSetCase {
    const char* name;
    uint64_t mostColors;  // what the set is told to expect
    uint32_t colors;      // distinct colors inserted
    uint32_t copies;      // times each is inserted
};

void PrintTo(const ColorSetCase& c, std::ostream* out) { *out << c.name; }

// Color i of a case: an odd multiple spreads the colors over all 24 bits, one to one.
uint32_t ColorAt(uint32_t i) { return i * 0x9E3779u & 0xFFFFFFu; }

class ColorSetRoutes : public ::testing::TestWithParam<ColorSetCase> {};

TEST_P(ColorSetRoutes, CountEachColorOnce) {
    const ColorSetCase& c = GetParam();
    // As pixels: the colors in turn, again and again, each copy with another alpha.
    qbs::ColorSet pixels(c.mostColors);
    std::vector<uint8_t> rgba(4 * 4096);
    for (uint32_t copy = 0; copy < c.copies; ++copy) {
        for (uint32_t at = 0; at < c.colors; at += 4096) {
            const uint32_t count = c.colors - at < 4096 ? c.colors - at : 4096;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t color = ColorAt(at + i);
                rgba[4 * i] = static_cast<uint8_t>(color >> 16);
                rgba[4 * i + 1] = static_cast<uint8_t>(color >> 8);
                rgba[4 * i + 2] = static_cast<uint8_t>(color);
                rgba[4 * i + 3] = static_cast<uint8_t>(copy * 40);
            }
            pixels.InsertPixels(rgba.data(), count);
        }
    }
    EXPECT_EQ(pixels.Count(), c.colors);
    EXPECT_TRUE(pixels.Exact());

    // As keys, each color's copies one after the other.
    qbs::ColorSet keys(c.mostColors);
    for (uint32_t i = 0; i < c.colors; ++i) {
        const uint32_t color = ColorAt(i);
        const uint8_t pixel[4] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                                  static_cast<uint8_t>(color), 255};
        for (uint32_t copy = 0; copy < c.copies; ++copy) keys.Insert(qbs::ColorSet::KeyOf(pixel));
    }
    EXPECT_EQ(keys.Count(), c.colors);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, ColorSetRoutes,
    ::testing::Values(ColorSetCase{"one color", 1, 1, 3},
                      ColorSetCase{"32 colors fill the inline table to half", 32, 32, 2},
                      ColorSetCase{"a small picture's table sized up front", 5000, 5000, 2},
                      ColorSetCase{"the largest table sized up front, full", 65536, 65536, 1},
                      ColorSetCase{"more colors than told grow the table", 100, 20000, 2},
                      ColorSetCase{"a large picture's table at its last 16,384", 1u << 24, 16384, 2},
                      ColorSetCase{"a large picture's bitset from 16,385", 1u << 24, 16385, 2},
                      ColorSetCase{"every 24-bit color, the bitset's last word too", 1u << 24,
                                   1u << 24, 1}));

// Only R, G and B make a color: alpha apart, black and white, and the colors whose key is the
// largest and the smallest.
TEST(ColorSet, AlphaIsNoPartOfAColor) {
    for (const uint64_t most : {uint64_t{4}, uint64_t{1} << 24}) {
        qbs::ColorSet set(most);
        const uint8_t pixels[] = {0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 7,
                                  0, 0, 0, 9};
        set.InsertPixels(pixels, 5);
        EXPECT_EQ(set.Count(), 2u) << most;
    }
}

}  // namespace

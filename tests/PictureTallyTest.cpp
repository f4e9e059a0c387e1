// The tally on each way a decoder hands it pixels: what it counts, sums and collects, the same
// whether the picture is passed on (hashed) or only counted (as a top-down RLE picture is).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <vector>

#include "decode/BlockReader.h"
#include "decode/PictureTally.h"

namespace {

using Rgba = std::array<uint8_t, 4>;

// Palette entry i is (3i, 255 - i, 7): no two alike. An index past the palette shows (0, 0, 0, 255).
Rgba Entry(uint32_t index, uint32_t paletteColors) {
    if (index >= paletteColors) return {0, 0, 0, 255};
    // From index 86 on, 3 * index wraps (86 gives 258, stored as 2), but 255 - index still differs
    // for each index up to 255, so the entries stay distinct.
    return {static_cast<uint8_t>(3 * index), static_cast<uint8_t>(255 - index), 7, 255};
}

// One way of feeding a tally and what it must report. The set pixels are given once, as palette
// indices or as RGBA, and the test derives the sums, averages and distinct colors from them. Set
// and unset pixels together should make width * height, as in the RLE case: 11 + 9 = 10 * 2.
struct TallyCase {
    const char* name;
    uint16_t bitsPerPixel;
    uint32_t paletteColors;
    uint32_t width;
    uint32_t height;
    // Called twice, each time on a fresh tally, so it must build its own bytes and keep no state
    // between calls.
    std::function<void(qbs::PictureTally&)> feed;
    std::vector<uint32_t> indices;  // the set pixels by palette index, or
    std::vector<Rgba> direct;       // by color
    uint64_t unset;
    std::array<uint32_t, 3> masks = {0, 0, 0};  // R, G, B of 16-bit pixels
};

void PrintTo(const TallyCase& c, std::ostream* out) { *out << c.name; }

qbs::PixelFormat FormatOf(const TallyCase& c) {
    qbs::PixelFormat format{};
    format.width = static_cast<int32_t>(c.width);
    format.height = static_cast<int32_t>(c.height);
    format.bitsPerPixel = c.bitsPerPixel;
    format.paletteColors = c.paletteColors;
    format.redMask = c.masks[0];
    format.greenMask = c.masks[1];
    format.blueMask = c.masks[2];
    // Direct-color cases have no palette colors and skip this loop. Entry's black fallback is not
    // reached here, since i stays below paletteColors.
    for (uint32_t i = 0; i < c.paletteColors; ++i) {
        const Rgba entry = Entry(i, c.paletteColors);
        format.palette[i] = {entry[0], entry[1], entry[2]};
    }
    return format;
}

// Indices and packed bytes as the decoders hand them over, with bytes past the last that can be read.
std::vector<uint8_t> Readable(std::vector<uint8_t> bytes) {
    // The filler is not zero, so a pixel wrongly taken from it adds to the count and sums instead
    // of passing for index 0.
    bytes.resize(bytes.size() + qbs::kReadablePastSpan, 0xEE);
    return bytes;
}

class Tally : public ::testing::TestWithParam<TallyCase> {};

// Builds the expected facts straight from the case's list of set pixels, then feeds the same calls
// to an ordered and an unordered tally. Apart from the hash, both must report the same.
TEST_P(Tally, CountsSumsAndCollectsTheSetPixels) {
    const TallyCase& c = GetParam();
    std::vector<Rgba> set = c.direct;
    bool outOfRange = false;
    for (const uint32_t index : c.indices) {
        // An index past the palette still counts as a set pixel and adds opaque black. Indices 1,
        // 2 and 15 with 3 entries give reds 3, 6 and 0, so the average red is 3 and there are
        // three colors.
        set.push_back(Entry(index, c.paletteColors));
        outOfRange = outOfRange || index >= c.paletteColors;
    }
    uint64_t sums[4] = {0, 0, 0, 0};
    std::set<uint32_t> colors;
    bool alphaUsed = false;
    for (const Rgba& pixel : set) {
        for (int channel = 0; channel < 4; ++channel) sums[channel] += pixel[channel];
        // Alpha is left out of the key, so pixels that differ only in alpha are one color.
        colors.insert(uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2]);
        alphaUsed = alphaUsed || pixel[3] < 255;
    }
    // Only set pixels are averaged. Each case needs at least one, or the expected averages would
    // be 0 / 0, a NaN that equals nothing.
    const double count = static_cast<double>(set.size());

    for (const bool ordered : {true, false}) {
        SCOPED_TRACE(ordered ? "passed on" : "only counted");
        qbs::PictureTally tally(FormatOf(c), c.width, c.height, ordered, nullptr);
        // A failed assertion returns from the whole test, so a tally that is not ready is never
        // fed.
        ASSERT_TRUE(tally.ready());
        c.feed(tally);
        qbs::DecodedFacts facts{};
        tally.Finish(facts);
        EXPECT_EQ(facts.pixelsSet, set.size());
        EXPECT_EQ(facts.pixelsUnset, c.unset);
        EXPECT_EQ(facts.distinctColors, colors.size());
        EXPECT_EQ(facts.alphaUsed, alphaUsed);
        EXPECT_EQ(facts.paletteIndexOutOfRange, outOfRange);
        // Exact equality is meant: the expected value is a whole-number sum divided once, so an
        // average built up from rounded steps could differ in its last bits.
        EXPECT_EQ(facts.averageRed, static_cast<double>(sums[0]) / count);
        EXPECT_EQ(facts.averageGreen, static_cast<double>(sums[1]) / count);
        EXPECT_EQ(facts.averageBlue, static_cast<double>(sums[2]) / count);
        EXPECT_EQ(facts.averageAlpha, static_cast<double>(sums[3]) / count);
        EXPECT_EQ(facts.hashed, ordered);
    }
}

std::vector<uint32_t> Indices300() {
    std::vector<uint32_t> indices;
    // 7 shares no factor with 256, so the first 256 steps give each index once and the last 44
    // repeat the first 44.
    for (uint32_t i = 0; i < 300; ++i) indices.push_back(i * 7 % 256);
    return indices;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Tally,
    ::testing::Values(
        TallyCase{"1 bit, the bits past the last pixel ignored", 1, 2, 11, 1,
                  [](qbs::PictureTally& t) {
                      // 0xB0 is 10110000 and gives eight pixels, highest bit first. Of 0x7F,
                      // 01111111, only the top 011 belongs to the picture; counting the five ones
                      // after it would give 16 pixels instead of 11.
                      const std::vector<uint8_t> bytes = Readable({0xB0, 0x7F});
                      t.PackedPixels(bytes.data(), 11);
                  },
                  {1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1}, {}, 0},
        TallyCase{"1 bit, every pixel one index, the other unused", 1, 2, 16, 1,
                  [](qbs::PictureTally& t) {
                      const std::vector<uint8_t> bytes = Readable({0xFF, 0xFF});
                      t.PackedPixels(bytes.data(), 16);
                  },
                  std::vector<uint32_t>(16, 1), {}, 0},
        TallyCase{"2 bits, the last pixel alone in its byte", 2, 4, 5, 1,
                  [](qbs::PictureTally& t) {
                      // 0x1B is 00 01 10 11, the indices 0 to 3; the top two bits of 0xC0 give the
                      // fifth pixel, index 3.
                      const std::vector<uint8_t> bytes = Readable({0x1B, 0xC0});
                      t.PackedPixels(bytes.data(), 5);
                  },
                  {0, 1, 2, 3, 3}, {}, 0},
        TallyCase{"4 bits, the lone last pixel past the palette", 4, 3, 3, 1,
                  [](qbs::PictureTally& t) {
                      // 0x12 gives indices 1 and 2. The high half of 0xFA gives 15, past the three
                      // entries, and its low half is no pixel.
                      const std::vector<uint8_t> bytes = Readable({0x12, 0xFA});
                      t.PackedPixels(bytes.data(), 3);
                  },
                  {1, 2, 15}, {}, 0},
        TallyCase{"8 bits, every index and some again", 8, 256, 300, 1,
                  [](qbs::PictureTally& t) {
                      std::vector<uint8_t> bytes;
                      for (const uint32_t i : Indices300()) bytes.push_back(static_cast<uint8_t>(i));
                      // The temporary vector lives until the end of this full statement, so its
                      // pointer stays valid throughout the call.
                      t.IndexedPixels(Readable(bytes).data(), 300);
                  },
                  Indices300(), {}, 0},
        TallyCase{"RLE runs and a literal among unset stretches", 8, 16, 10, 2,
                  [](qbs::PictureTally& t) {
                      const std::vector<uint8_t> literal = Readable({5, 6});
                      // The index comes first, then the count. The first row is 4 set, 2 unset, 2
                      // set, 2 unset; the second is 5 set, 5 unset.
                      t.IndexedRun(3, 4);
                      t.Unset(2);
                      t.IndexedPixels(literal.data(), 2);
                      t.Unset(2);
                      t.IndexedRun(12, 5);
                      t.Unset(5);
                  },
                  {3, 3, 3, 3, 5, 6, 12, 12, 12, 12, 12}, {}, 9},
        TallyCase{"direct pixels and a run, one alpha below 255", 32, 0, 6, 1,
                  [](qbs::PictureTally& t) {
                      // The single alpha of 254 must turn alphaUsed on, and it makes the average
                      // alpha 1274 / 5 = 254.8. The unset pixel takes no part in it.
                      const uint8_t pixels[] = {1, 2, 3, 255, 4, 5, 6, 254};
                      const uint8_t run[] = {1, 2, 3, 255};
                      t.Pixels(pixels, 2);
                      t.Run(run, 3);
                      t.Unset(1);
                  },
                  {}, {{1, 2, 3, 255}, {4, 5, 6, 254}, {1, 2, 3, 255}, {1, 2, 3, 255}, {1, 2, 3, 255}},
                  1},
        TallyCase{"opaque direct pixels after a run", 24, 0, 5, 1,
                  [](qbs::PictureTally& t) {
                      const uint8_t run[] = {9, 9, 9, 255};
                      const uint8_t pixels[] = {0, 0, 0, 255, 255, 255, 255, 255};
                      t.Run(run, 3);
                      t.Pixels(pixels, 2);
                  },
                  {}, {{9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}},
                  0},
        // At 16 bits the colors are told by the bits under the color masks, not by the RGBA.
        TallyCase{"16 bits 5-6-5, a color of each key, alpha's bit no part of one", 16, 0, 5, 1,
                  [](qbs::PictureTally& t) {
                      // Stored pixels are little-endian: 0xF800, 0x07E0, 0x0000, 0xF800, 0x001F.
                      // Red comes twice, so five pixels make four colors.
                      const uint8_t stored[] = {0x00, 0xF8, 0xE0, 0x07, 0x00, 0x00, 0x00, 0xF8, 0x1F, 0x00};
                      const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255,
                                              255, 0, 0, 255, 0, 0, 255, 255};
                      t.Pixels16(stored, rgba, 5);
                  },
                  {}, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}},
                  0, {0xF800, 0x07E0, 0x001F}},
        TallyCase{"16 bits 5-5-5, the top bit outside every mask", 16, 0, 3, 1,
                  [](qbs::PictureTally& t) {
                      // The values are 0x001F, 0x801F and 0x7C00. The first two differ only in bit
                      // 15, which no mask covers, so two colors are expected, not three.
                      const uint8_t stored[] = {0x1F, 0x00, 0x1F, 0x80, 0x00, 0x7C};
                      const uint8_t rgba[] = {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255};
                      t.Pixels16(stored, rgba, 3);
                  },
                  {}, {{0, 0, 255, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}}, 0, {0x7C00, 0x03E0, 0x001F}},
        TallyCase{"16 bits through a 16-bit mask: two keys, one color", 16, 0, 2, 1,
                  [](qbs::PictureTally& t) {
                      // Keys 0x0000 and 0x0001 differ under the mask, yet both show as black. One
                      // color is expected, so counting distinct keys alone would give one too
                      // many.
                      const uint8_t stored[] = {0x00, 0x00, 0x01, 0x00};
                      const uint8_t rgba[] = {0, 0, 0, 255, 0, 0, 0, 255};
                      t.Pixels16(stored, rgba, 2);
                  },
                  {}, {{0, 0, 0, 255}, {0, 0, 0, 255}}, 0, {0xFFFF, 0, 0}},
        // Masks that leave the low bits out: the keys are looked for among all 65,536, eight at
        // a time.
        TallyCase{"16 bits 4-4-4 above the lowest four, keys far apart", 16, 0, 5, 1,
                  [](qbs::PictureTally& t) {
                      // The values are 0x1230 twice, 0xABC0, 0x0010 and 0x0020, four colors in
                      // all. Each four-bit channel is widened by 17, so 0x1230 shows as 17, 34,
                      // 51.
                      const uint8_t stored[] = {0x30, 0x12, 0x30, 0x12, 0xC0, 0xAB, 0x10, 0x00,
                                                0x20, 0x00};
                      const uint8_t rgba[] = {17, 34, 51, 255, 17, 34, 51, 255, 170, 187, 204, 255,
                                              0, 0, 17, 255, 0, 0, 34, 255};
                      t.Pixels16(stored, rgba, 5);
                  },
                  {}, {{17, 34, 51, 255}, {17, 34, 51, 255}, {170, 187, 204, 255}, {0, 0, 17, 255},
                       {0, 0, 34, 255}}, 0, {0xF000, 0x0F00, 0x00F0}}));

}  // namespace

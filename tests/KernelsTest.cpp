// Every SIMD level's kernels that run on this processor, against plain loops and the hash's own
// one-shot function: lengths on both sides of each vector width and of the blocks the kernels
// gather in, starts off any alignment, and bytes at their largest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "decode/Kernels.h"
#include "decode/MaskChannel.h"
#include "decode/SimdLevel.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

using qbs::SimdLevel;

// The levels to test, in the order of their numbers. A level this processor cannot run is left
// out, since calling its kernels could stop the whole test program with an illegal instruction.
std::vector<SimdLevel> LevelsHere() {
    std::vector<SimdLevel> levels;
    for (uint32_t i = 0; i < qbs::kSimdLevels; ++i) {
        if (qbs::SimdLevelRuns(static_cast<SimdLevel>(i))) levels.push_back(static_cast<SimdLevel>(i));
    }
    return levels;
}

// The standard fixes the sequence mt19937 gives for a seed, so a failure comes back with the same
// bytes on every run and platform. Each call in this file has a seed of its own.
std::vector<uint8_t> RandomBytes(std::size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

// Pixel counts around 1, 2, 4, 8 and 16 pixels a vector, around a block of 256 vectors at each
// width, and far past it.
const std::vector<std::size_t> kCounts = {0,    1,    2,    3,    5,    7,    8,    9,    15,
                                          16,   17,   31,   33,   511,  512,  513,  1023, 1024,
                                          1025, 2047, 2048, 2049, 4095, 4096, 4097, 70001};

TEST(Kernels, SumsAreThoseOfEveryByteOfItsChannel) {
    // The 3 bytes more are for the runs that start at byte 3: the longest reads 4 * 70001 bytes
    // from there and ends exactly at the end of the vector.
    const std::vector<uint8_t> noise = RandomBytes(4 * 70001 + 3, 1);
    // 255 everywhere: a 16-bit lane that gathers more than 257 of them wraps.
    const std::vector<uint8_t> full(4 * 70001 + 3, 255);
    for (const SimdLevel level : LevelsHere()) {
        const qbs::Kernels& kernels = qbs::KernelsOf(level);
        // Had another level's kernels been handed out, the results below would be credited to the
        // wrong level, so the test stops here.
        ASSERT_EQ(kernels.level, level);
        for (const std::vector<uint8_t>* bytes : {&noise, &full}) {
            for (const std::size_t count : kCounts) {
                // Takes the values 0 and 3 only: one start at the vector's first byte and one at
                // an odd address after it.
                for (std::size_t start = 0; start < 4; start += 3) {
                    const uint8_t* rgba = bytes->data() + start;
                    uint64_t expected[4] = {7, 0, 0, 1};  // added to, not replaced
                    // Byte i belongs to channel i % 4. One pixel of the full bytes turns {7, 0, 0,
                    // 1} into {262, 255, 255, 256}.
                    for (std::size_t i = 0; i < 4 * count; ++i) expected[i % 4] += rgba[i];
                    uint64_t sums[4] = {7, 0, 0, 1};
                    kernels.addSums(rgba, count, sums);
                    for (int channel = 0; channel < 4; ++channel) {
                        EXPECT_EQ(sums[channel], expected[channel])
                            << qbs::SimdLevelName(level) << ", " << count << " pixels from byte "
                            << start << ", channel " << channel;
                    }
                }
            }
        }
    }
}

TEST(Kernels, CountOnesCountsEverySetBit) {
    const std::vector<uint8_t> noise = RandomBytes(70001 + 3, 2);
    // With every bit set the counts gathered per byte are at their largest: 70001 bytes must give
    // 560008.
    const std::vector<uint8_t> full(70001 + 3, 0xFF);
    for (const SimdLevel level : LevelsHere()) {
        const qbs::Kernels& kernels = qbs::KernelsOf(level);
        for (const std::vector<uint8_t>* bytes : {&noise, &full}) {
            // The same counts as for pixels, but here each one is a number of bytes.
            for (const std::size_t count : kCounts) {
                for (std::size_t start = 0; start < 4; start += 3) {
                    uint64_t expected = 0;
                    for (std::size_t i = 0; i < count; ++i) {
                        // The shift binds tighter than the &, so this adds bit number "bit" of the
                        // byte, 0 or 1.
                        for (int bit = 0; bit < 8; ++bit) expected += (*bytes)[start + i] >> bit & 1;
                    }
                    EXPECT_EQ(kernels.countOnes(bytes->data() + start, count), expected)
                        << qbs::SimdLevelName(level) << ", " << count << " bytes from " << start;
                }
            }
        }
    }
}

TEST(Kernels, ExpandNibblesLooksUpEachHalfByteLeftPixelFirst) {
    const std::vector<uint8_t> bytes = RandomBytes(70001 + 3, 4);
    // The reference below looks colours up here and not in the palette, so a wrongly filled
    // palette would show as well.
    const std::vector<uint8_t> colors = RandomBytes(64, 5);  // 16 entries of R, G, B, A
    qbs::NibblePalette palette{};
    // The first of the palette's two forms: for each whole byte, the 4 bytes of its left pixel and
    // then those of its right. Byte 0x2F gets colours 8 to 11 (entry 2), then 60 to 63 (entry 15).
    for (uint32_t byte = 0; byte < 256; ++byte) {
        for (uint32_t c = 0; c < 4; ++c) {
            palette.pairs[byte][c] = colors[4 * (byte >> 4) + c];
            palette.pairs[byte][4 + c] = colors[4 * (byte & 15) + c];
        }
    }
    // The second form holds the same 16 entries split by channel, 16 values each. Both come from
    // the same colours, so the result must not depend on which form a level reads.
    for (uint32_t i = 0; i < 16; ++i) {
        for (uint32_t c = 0; c < 4; ++c) palette.channels[c][i] = colors[4 * i + c];
    }
    for (const SimdLevel level : LevelsHere()) {
        const qbs::Kernels& kernels = qbs::KernelsOf(level);
        for (const std::size_t count : kCounts) {
            for (std::size_t start = 0; start < 4; start += 3) {
                std::vector<uint8_t> expected;
                for (std::size_t j = 0; j < count; ++j) {
                    // The high half is the left pixel and goes first, as in the pairs above.
                    for (const uint32_t index : {bytes[start + j] >> 4, bytes[start + j] & 15}) {
                        expected.insert(expected.end(), colors.begin() + 4 * index,
                                        colors.begin() + 4 * index + 4);
                    }
                }
                // A word past the end must stay as it was.
                std::vector<uint8_t> rgba(8 * count + 4, 0xA5);
                kernels.expandNibbles(bytes.data() + start, count, palette, rgba.data());
                // The expected bytes get the same untouched word, so the one comparison covers the
                // pixels and the bound on writing. For a count of 0 it checks that nothing is
                // written.
                expected.insert(expected.end(), 4, 0xA5);
                EXPECT_EQ(rgba, expected) << qbs::SimdLevelName(level) << ", " << count
                                          << " bytes from " << start;
            }
        }
    }
}

TEST(Kernels, ExpandBgrReversesEachPixelAndMakesItOpaque) {
    // Three bytes a pixel, and 3 more for the later start, which here is one whole pixel further
    // on.
    const std::vector<uint8_t> bytes = RandomBytes(3 * 70001 + 3, 6);
    for (const SimdLevel level : LevelsHere()) {
        for (const std::size_t count : kCounts) {
            for (std::size_t start = 0; start < 4; start += 3) {
                const uint8_t* bgr = bytes.data() + start;
                std::vector<uint8_t> expected;
                for (std::size_t i = 0; i < count; ++i) {
                    // Stored bytes 10, 20, 30 are blue, green and red, and come out as 30, 20, 10,
                    // 255.
                    expected.insert(expected.end(), {bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i], 255});
                }
                expected.insert(expected.end(), 4, 0xA5);
                std::vector<uint8_t> rgba(4 * count + 4, 0xA5);
                qbs::KernelsOf(level).expandBgr(bgr, count, rgba.data());
                EXPECT_EQ(rgba, expected) << qbs::SimdLevelName(level) << ", " << count << " pixels";
            }
        }
    }
}

// The groups' form writes whole groups of 16 and may read 49 bytes past the pixels: their first
// count are the pixels, and nothing past the last group is written.
TEST(Kernels, ExpandBgrGroupsGivesThePixelsInWholeGroups) {
    // The largest count the loop reaches is 225, whose pixels take 675 bytes. With the 49 that may
    // be read past them that makes 724, within the 964 made here.
    const std::vector<uint8_t> bytes = RandomBytes(3 * 300 + 64, 8);
    for (const SimdLevel level : LevelsHere()) {
        // Each count from 0 to 40, then steps of 37: 77, 114, 151, 188, 225. The small ones cover
        // every remainder of a group of 16.
        for (std::size_t count = 0; count <= 255; count += count < 40 ? 1 : 37) {
            std::vector<uint8_t> expected;
            for (std::size_t i = 0; i < count; ++i) {
                expected.insert(expected.end(), {bytes[3 * i + 2], bytes[3 * i + 1], bytes[3 * i], 255});
            }
            // Rounds up to whole groups: 0 stays 0, 16 stays 16 and 17 becomes 32. The output
            // needs room for all of them, not just for count pixels.
            const std::size_t groups = (count + 15) / 16 * 16;
            std::vector<uint8_t> rgba(4 * groups + 4, 0xA5);
            qbs::KernelsOf(level).expandBgrGroups(bytes.data(), count, rgba.data());
            // Compares the first count pixels only. For 17 pixels the other 15 of the second group
            // may hold anything.
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rgba.begin()))
                << qbs::SimdLevelName(level) << ", " << count << " pixels";
            // The first byte after the last group must still be the filler.
            EXPECT_EQ(rgba[4 * groups], 0xA5) << qbs::SimdLevelName(level) << ", " << count << " pixels";
        }
    }
}

// Each channel's byte of the stored pixel, or -1 for none (then fill).
struct ShuffleCase {
    // Indexed by output channel in the order R, G, B, A; a value is a byte offset from 0 to 3
    // within the stored pixel.
    int from[4];
    uint8_t fill[4];
};

TEST(Kernels, ShuffleWordsTakesEachChannelFromItsByte) {
    const std::vector<uint8_t> bytes = RandomBytes(4 * 70001 + 3, 7);
    const std::vector<ShuffleCase> cases = {
        {{2, 1, 0, -1}, {0, 0, 0, 255}},  // BI_RGB: X R G B in memory B G R X
        {{2, 1, 0, 3}, {0, 0, 0, 0}},     // alpha bit fields
        {{0, 0, 3, -1}, {0, 0, 0, 255}},  // a byte twice
        {{-1, 3, -1, 1}, {0, 0, 0, 0}},   // channels without a mask
    };
    for (const ShuffleCase& c : cases) {
        qbs::WordShuffle shuffle{};
        for (uint32_t channel = 0; channel < 4; ++channel) {
            shuffle.fill[channel] = c.fill[channel];
            for (uint32_t pixel = 0; pixel < 4; ++pixel) {
                // One control covers four pixels, so offsets count from the start of 16 bytes: in
                // the first case red of pixel 2 is 4 * 2 + 2 = 10. For a channel without a byte it
                // holds 0x80, the high bit that makes an x86 byte shuffle give zero, and fill
                // holds the channel's value.
                shuffle.control[4 * pixel + channel] =
                    c.from[channel] < 0 ? 0x80 : static_cast<uint8_t>(4 * pixel + static_cast<uint32_t>(c.from[channel]));
            }
        }
        for (const SimdLevel level : LevelsHere()) {
            for (const std::size_t count : kCounts) {
                // Only the start off alignment is tried here; the 3 bytes more in the vector make
                // room for it.
                const uint8_t* pixels = bytes.data() + 3;
                std::vector<uint8_t> expected;
                for (std::size_t i = 0; i < count; ++i) {
                    for (uint32_t channel = 0; channel < 4; ++channel) {
                        // The reference reads the case itself and not the control, so it also
                        // checks how the control was built.
                        expected.push_back(c.from[channel] < 0 ? c.fill[channel] : pixels[4 * i + static_cast<uint32_t>(c.from[channel])]);
                    }
                }
                expected.insert(expected.end(), 4, 0xA5);
                std::vector<uint8_t> rgba(4 * count + 4, 0xA5);
                qbs::KernelsOf(level).shuffleWords(pixels, count, shuffle, rgba.data());
                EXPECT_EQ(rgba, expected) << qbs::SimdLevelName(level) << ", " << count << " pixels, R from "
                                          << c.from[0];
            }
        }
    }
}

// Every 16-bit value through the lanes found for its masks gives what the masks' own reading does.
TEST(Kernels, ScaleMasked16GivesEachMasksOwnRounding) {
    // Each set is in the order R, G, B, A, and 0 stands for a channel that has no mask.
    const std::vector<std::vector<uint32_t>> masks = {
        {0xF800, 0x07E0, 0x001F, 0},       // 5-6-5
        {0x7C00, 0x03E0, 0x001F, 0x8000},  // 5-5-5 and 1 bit of alpha
        {0x0F00, 0x00F0, 0x000F, 0xF000},  // 4-4-4-4
        {0xFF00, 0x00E0, 0x0003, 0x001C},  // 8, 3, 2 and 3 bits
        {0x000A, 0x0001, 0x4000, 0},       // not one run; a lone bit
        {0x01FE, 0, 0, 0x0001},            // 8 bits off a byte; no green or blue
    };
    std::vector<uint8_t> stored;
    // Since 7 is odd, value * 7 cut to 16 bits takes every 16-bit value once in 65536 steps, with
    // neighbours that differ. The 3 more repeat 0, 7 and 14 and leave a tail that fills no vector.
    for (uint32_t value = 0; value < 65536 + 3; ++value) {
        stored.push_back(static_cast<uint8_t>(value * 7));
        stored.push_back(static_cast<uint8_t>(value * 7 >> 8));
    }
    for (const std::vector<uint32_t>& set : masks) {
        const qbs::MaskChannel channels[4] = {{set[0], 0}, {set[1], 0}, {set[2], 0}, {set[3], 255}};
        qbs::Channel16 lanes[4];
        // A set without lanes ends the test here, before a kernel could be given lanes that were
        // not filled.
        for (uint32_t c = 0; c < 4; ++c) ASSERT_TRUE(channels[c].FindLanes16(&lanes[c])) << std::hex << set[c];
        std::vector<uint8_t> expected;
        for (uint32_t i = 0; i < 65536 + 3; ++i) {
            // Low byte first, as stored above, put together byte by byte so that the processor's
            // own byte order does not matter.
            const uint32_t pixel = uint32_t{stored[2 * i]} | uint32_t{stored[2 * i + 1]} << 8;
            // The reference is MaskChannel::Of for each pixel, so the kernels are held to its
            // rounding and not to a formula repeated here.
            for (uint32_t c = 0; c < 4; ++c) expected.push_back(channels[c].Of(pixel));
        }
        for (const SimdLevel level : LevelsHere()) {
            std::vector<uint8_t> rgba(4 * (65536 + 3));
            qbs::KernelsOf(level).scaleMasked16(stored.data(), 65536 + 3, lanes, rgba.data());
            EXPECT_EQ(rgba, expected) << qbs::SimdLevelName(level) << ", red mask " << std::hex << set[0];
        }
    }
}

// XXH3 works in stripes of 64 bytes and blocks of 1024; its state buffers 256 bytes.
TEST(Kernels, EveryHashUpdateGivesTheOneShotHashInAnyPieces) {
    const std::vector<uint8_t> bytes = RandomBytes(300000, 3);
    // XXH_INLINE_ALL compiles the library into this file, so the reference does not pass through
    // the kernels under test.
    const XXH128_hash_t expected = XXH3_128bits(bytes.data(), bytes.size());
    // Sizes at and beside the stripe, the buffer and the block. One round adds up to 20420 bytes,
    // 4 more than a multiple of 64, so each round meets the stripes at another offset.
    const std::vector<std::size_t> pieces = {1, 63, 64, 65, 255, 256, 257, 1023, 1024, 1025, 16384, 3};
    for (const SimdLevel level : LevelsHere()) {
        const qbs::Kernels& kernels = qbs::KernelsOf(level);
        for (const bool whole : {true, false}) {
            // XXH3 reads and writes its state with aligned vector instructions, which need 64
            // bytes of alignment at the widest. The state is new for each pass, so nothing carries
            // over from the one before.
            alignas(64) XXH3_state_t state;
            XXH3_INITSTATE(&state);
            (void)XXH3_128bits_reset(&state);
            for (std::size_t at = 0, k = 0; at < bytes.size(); ++k) {
                std::size_t piece = whole ? bytes.size() : pieces[k % pieces.size()];
                // The last piece is cut to what is left. After 14 full rounds and nine more pieces
                // 10087 bytes remain, so that is what the piece of 16384 becomes.
                if (piece > bytes.size() - at) piece = bytes.size() - at;
                kernels.updateHash(&state, bytes.data() + at, piece);
                at += piece;
            }
            uint64_t high = 0, low = 0;
            // Both halves are compared, as an error could show in only one of them.
            kernels.digestHash(&state, &high, &low);
            EXPECT_EQ(high, expected.high64) << qbs::SimdLevelName(level) << (whole ? " whole" : " in pieces");
            EXPECT_EQ(low, expected.low64) << qbs::SimdLevelName(level) << (whole ? " whole" : " in pieces");
        }
    }
}

}  // namespace

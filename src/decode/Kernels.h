// The decoder's kernels, the loops over many pixels that SIMD speeds up, built once for each level
// of src/decode/SimdLevel.h (their sources are in src/decode/kernels/). Every level's kernel gives
// the same result as the portable one, byte for byte.
#ifndef QBS_KERNELS_H
#define QBS_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "decode/SimdLevel.h"

namespace qbs {

// Adds the R, G, B and A of count RGBA pixels (4 bytes each, R first) to sums[0..3].
using AddSumsKernel = void(const uint8_t* rgba, std::size_t count, uint64_t sums[4]);
// The bits set in count bytes.
using CountOnesKernel = uint64_t(const uint8_t* bytes, std::size_t count);
// XXH3-128's update and digest on a state that RgbaHash keeps; every level keeps it alike.
using UpdateHashKernel = void(void* state, const void* bytes, std::size_t length);
using DigestHashKernel = void(const void* state, uint64_t* high, uint64_t* low);

// A 4-bit palette as ExpandNibbles takes it, made once a picture: each channel (R, G, B, A) of
// the 16 entries, the table of a byte shuffle, and each byte's two pixels, 8 bytes, for the
// portable level and the bytes short of a vector.
struct NibblePalette {
    alignas(16) uint8_t channels[4][16];
    uint8_t pairs[256][8];
};
// count bytes of two 4-bit indices each, the left pixel in the high half, as 2 * count pixels.
using ExpandNibblesKernel = void(const uint8_t* bytes, std::size_t count,
                                 const NibblePalette& palette, uint8_t* rgba);

// count 24-bit pixels, B, G, R, as RGBA, alpha 255. The Groups kernel writes whole groups of 16
// pixels, up to 15 past count, and reads up to 49 bytes past the pixels.
using ExpandBgrKernel = void(const uint8_t* bgr, std::size_t count, uint8_t* rgba);

// 32-bit pixels whose masks each take one whole byte or none, as a byte shuffle: control[4p + c]
// is the byte of four stored pixels that channel c (R, G, B, A) of pixel p takes, or 0x80 for
// none, and fill is ORed into every pixel (alpha 255 where no mask gives it).
struct WordShuffle {
    alignas(16) uint8_t control[16];
    uint8_t fill[4];
};
using ShuffleWordsKernel = void(const uint8_t* pixels, std::size_t count,
                                const WordShuffle& shuffle, uint8_t* rgba);

// One channel of a 16-bit pixel as (((pixel >> shift) & max) * multiplier + addend) >> post, each
// step within 16 bits; MaskChannel finds it for a mask so that it gives the mask's own rounding.
struct Channel16 {
    uint16_t shift, max, multiplier, addend, post;
};
// count 16-bit pixels, little-endian, through the channels R, G, B and A.
using ScaleMasked16Kernel = void(const uint8_t* pixels, std::size_t count,
                                 const Channel16 channels[4], uint8_t* rgba);

struct Kernels {
    SimdLevel level;
    AddSumsKernel* addSums;
    CountOnesKernel* countOnes;
    UpdateHashKernel* updateHash;
    DigestHashKernel* digestHash;
    ExpandNibblesKernel* expandNibbles;
    ExpandBgrKernel* expandBgr;
    ExpandBgrKernel* expandBgrGroups;
    ShuffleWordsKernel* shuffleWords;
    ScaleMasked16Kernel* scaleMasked16;
};

// The kernels of a level that runs here (SimdLevelRuns); of the portable level for any other.
const Kernels& KernelsOf(SimdLevel level);
// The kernels of ActiveSimdLevel().
const Kernels& ActiveKernels();

}  // namespace qbs

#endif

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

struct Kernels {
    SimdLevel level;
    AddSumsKernel* addSums;
    CountOnesKernel* countOnes;
    UpdateHashKernel* updateHash;
    DigestHashKernel* digestHash;
    ExpandNibblesKernel* expandNibbles;
};

// The kernels of a level that runs here (SimdLevelRuns); of the portable level for any other.
const Kernels& KernelsOf(SimdLevel level);
// The kernels of ActiveSimdLevel().
const Kernels& ActiveKernels();

}  // namespace qbs

#endif

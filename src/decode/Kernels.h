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

struct Kernels {
    SimdLevel level;
    AddSumsKernel* addSums;
    CountOnesKernel* countOnes;
    UpdateHashKernel* updateHash;
    DigestHashKernel* digestHash;
};

// The kernels of a level that runs here (SimdLevelRuns); of the portable level for any other.
const Kernels& KernelsOf(SimdLevel level);
// The kernels of ActiveSimdLevel().
const Kernels& ActiveKernels();

}  // namespace qbs

#endif

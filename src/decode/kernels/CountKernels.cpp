// The channel sums of RGBA pixels and the count of set bits: the kernels that count.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "decode/kernels/Lanes.h"

namespace qbs {
namespace QBS_KERNEL_LEVEL {

namespace {

uint64_t PopCount64(uint64_t v) {
#if defined(__POPCNT__) || defined(__aarch64__) || defined(__wasm__)
    return static_cast<uint64_t>(__builtin_popcountll(v));
#else
    // Without an instruction for it the compiler calls a function of its runtime, a table lookup
    // per byte: the bits added in place are several times faster.
    v -= v >> 1 & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + (v >> 2 & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return v * 0x0101010101010101u >> 56;
#endif
}

}  // namespace

void AddSums(const uint8_t* rgba, size_t count, uint64_t sums[4]) {
    const Lanes lowBytes = Splat16(0x00FF);
    size_t i = 0;
    // The even bytes of each pixel (R, B) and its odd bytes (G, A) gather in 16-bit lanes for at
    // most 256 vectors, which at 255 a byte cannot overflow, and then go into the 64-bit sums.
    while (count - i >= kLanePixels) {
        size_t vectors = (count - i) / kLanePixels;
        if (vectors > 256) vectors = 256;
        Lanes even = Splat16(0);
        Lanes odd = Splat16(0);
        for (size_t v = 0; v < vectors; ++v, i += kLanePixels) {
            const Lanes pixels = Load(rgba + 4 * i);
            even = Add16(even, And(pixels, lowBytes));
            odd = Add16(odd, ShiftRight16<8>(pixels));
        }
        uint16_t lanes[2][kLaneBytes / 2];
        Store(lanes[0], even);
        Store(lanes[1], odd);
        // A pixel's 4 bytes are two 16-bit lanes: lane 2k holds R (of even) and G (of odd), lane
        // 2k + 1 holds B and A.
        for (uint32_t k = 0; k < kLaneBytes / 2; k += 2) {
            sums[0] += lanes[0][k];
            sums[1] += lanes[1][k];
            sums[2] += lanes[0][k + 1];
            sums[3] += lanes[1][k + 1];
        }
    }
    for (; i < count; ++i) {
        for (uint32_t channel = 0; channel < 4; ++channel) sums[channel] += rgba[4 * i + channel];
    }
}

uint64_t CountOnes(const uint8_t* bytes, size_t count) {
    uint64_t ones = 0;
    size_t i = 0;
    for (; count - i >= 8; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, 8);
        ones += PopCount64(word);
    }
    for (; i < count; ++i) ones += PopCount64(bytes[i]);
    return ones;
}

}  // namespace QBS_KERNEL_LEVEL
}  // namespace qbs

// The sums of R, G, B and A over RGBA pixels. Unset pixels are (0, 0, 0, 0), so a floor sums whole
// rows, set or not, and gets the sums over the set pixels.
#ifndef QBS_BENCH_FLOOR_SUMS_H
#define QBS_BENCH_FLOOR_SUMS_H

#include <stdint.h>

#include "floor/Lanes.h"

namespace qbs_floor {
namespace QBS_FLOOR_LEVEL {

#if defined(QBS_FLOOR_SSE)
// Even bytes (R, B) and odd bytes (G, A) gather in 16-bit lanes for 256 steps, the most that
// cannot overflow 16 bits at 255 a step, then in 32-bit lanes, and at the end in the 64-bit sums.
inline void AddSums(const uint32_t* rgba, uint32_t count, uint64_t sums[4]) {
    const Lanes low = Splat16(0x00FF);
    const Lanes lowHalf = Splat32(0x0000FFFF);
    uint32_t i = 0;
    while (count - i >= kLanePixels) {
        Lanes wide[4] = {Zero(), Zero(), Zero(), Zero()};
        // 32-bit lanes take at most 2^16 steps of 255 each before they go into the sums.
        const uint32_t spanEnd = count - i > (kLanePixels << 16) ? i + (kLanePixels << 16) : count;
        while (spanEnd - i >= kLanePixels) {
            const uint32_t blockEnd = spanEnd - i > kLanePixels * 256 ? i + kLanePixels * 256 : spanEnd;
            Lanes even = Zero();
            Lanes odd = Zero();
            for (; blockEnd - i >= kLanePixels; i += kLanePixels) {
                const Lanes v = Load(rgba + i);
                even = Add16(even, And(v, low));
                odd = Add16(odd, ShiftRight16<8>(v));
            }
            wide[0] = Add32(wide[0], And(even, lowHalf));
            wide[2] = Add32(wide[2], ShiftRight32<16>(even));
            wide[1] = Add32(wide[1], And(odd, lowHalf));
            wide[3] = Add32(wide[3], ShiftRight32<16>(odd));
        }
        for (int channel = 0; channel < 4; ++channel) {
            uint32_t lanes[kLanePixels];
            Store(lanes, wide[channel]);
            for (uint32_t lane = 0; lane < kLanePixels; ++lane) sums[channel] += lanes[lane];
        }
    }
    for (; i < count; ++i) {
        for (int channel = 0; channel < 4; ++channel) sums[channel] += rgba[i] >> (8 * channel) & 0xFF;
    }
}

#else

inline void AddSums(const uint32_t* rgba, uint32_t count, uint64_t sums[4]) {
    // 32-bit sums hold 2^24 pixels of 255.
    for (uint32_t i = 0; i < count;) {
        const uint32_t end = count - i > (1u << 24) ? i + (1u << 24) : count;
        uint32_t red = 0, green = 0, blue = 0, alpha = 0;
        for (; i < end; ++i) {
            red += rgba[i] & 0xFF;
            green += rgba[i] >> 8 & 0xFF;
            blue += rgba[i] >> 16 & 0xFF;
            alpha += rgba[i] >> 24;
        }
        sums[0] += red;
        sums[1] += green;
        sums[2] += blue;
        sums[3] += alpha;
    }
}

#endif

}  // namespace QBS_FLOOR_LEVEL
}  // namespace qbs_floor

#endif

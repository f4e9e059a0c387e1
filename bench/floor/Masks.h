// How the floors read a mask: its bits shifted down by its trailing zeros and scaled from 0..max
// (the mask shifted the same way) to 0..255, rounded half up; a mask of 0 gives 0, or 255 for
// alpha. From that rule each floor picks its fastest form for the masks it is given.
#ifndef QBS_BENCH_FLOOR_MASKS_H
#define QBS_BENCH_FLOOR_MASKS_H

#include <stdint.h>

#include "floor/Expand.h"

namespace qbs_floor {
namespace QBS_FLOOR_LEVEL {

inline uint32_t TrailingZeros(uint32_t mask) { return mask == 0 ? 0 : static_cast<uint32_t>(__builtin_ctz(mask)); }

// round(value * 255 / max) half up, in integers.
inline uint32_t ScaleTo255(uint32_t value, uint32_t max) {
    return static_cast<uint32_t>((uint64_t{value} * 510 + max) / (uint64_t{2} * max));
}

inline uint32_t ChannelOf(uint32_t pixel, uint32_t mask, uint32_t absent) {
    if (mask == 0) return absent;
    const uint32_t shift = TrailingZeros(mask);
    return ScaleTo255((pixel & mask) >> shift, mask >> shift);
}

// RGBA of a pixel through four masks (R, G, B, A).
inline uint32_t RgbaOf(uint32_t pixel, const uint32_t masks[4]) {
    uint32_t word = 0;
    for (int c = 0; c < 4; ++c) word |= ChannelOf(pixel, masks[c], c == 3 ? 255 : 0) << (8 * c);
    return word;
}

// The multiply and shifts that scale a 16-bit mask's value within 16-bit lanes, when there are
// any: a multiplier near 255 * 2^post / max, and an addend in the range every value allows.
inline bool FindChannel16(uint32_t mask, uint32_t absent, Channel16* channel) {
    if (mask == 0) {
        *channel = Channel16{0, 0, 0, static_cast<uint16_t>(absent), 0};
        return true;
    }
    const uint32_t shift = TrailingZeros(mask);
    const uint32_t max = mask >> shift;
    if (max > 255) return false;
    for (uint32_t post = 0; post <= 8; ++post) {
        const uint32_t near = (255u << post) / max;
        for (uint32_t multiplier = near; multiplier <= near + 1; ++multiplier) {
            int64_t low = 0, high = (int64_t{1} << post) - 1;
            for (uint32_t value = 0; value <= max && low <= high; ++value) {
                const int64_t want = ScaleTo255(value, max);
                const int64_t product = int64_t{value} * multiplier;
                if ((want << post) - product > low) low = (want << post) - product;
                if (((want + 1) << post) - 1 - product < high) high = ((want + 1) << post) - 1 - product;
            }
            if (low <= high && int64_t{max} * multiplier + low <= 0xFFFF) {
                *channel = Channel16{static_cast<uint16_t>(shift), static_cast<uint16_t>(max),
                                     static_cast<uint16_t>(multiplier), static_cast<uint16_t>(low),
                                     static_cast<uint16_t>(post)};
                return true;
            }
        }
    }
    return false;
}

// Masks that each take one whole byte, or none, are a byte shuffle.
inline bool FindByteOrder(const uint32_t masks[4], ByteOrder* order) {
    for (int c = 0; c < 4; ++c) {
        order->from[c] = -1;
        for (int byte = 0; byte < 4; ++byte) {
            if (masks[c] == 0xFFu << (8 * byte)) order->from[c] = static_cast<int8_t>(byte);
        }
        if (masks[c] != 0 && order->from[c] < 0) return false;
    }
    return true;
}

}  // namespace QBS_FLOOR_LEVEL
}  // namespace qbs_floor

#endif

/*
 * Turns a channel mask into a shift and a maximum, then scales values to 0..255, by table where
 * the maximum allows.
 */
#include "decode/MaskChannel.h"

namespace qbs {

MaskChannel::MaskChannel(uint32_t mask, uint8_t absent)
    : mask_(mask), shift_(0), max_(0), absent_(absent), table_() {
    if (mask != 0) {
        while (((mask >> shift_) & 1u) == 0) ++shift_;
        max_ = mask >> shift_;
    }
    if (tabled()) {
        for (uint32_t value = 0; value <= max_; ++value) table_[value] = Scale(value);
    }
}

uint8_t MaskChannel::Scale(uint32_t value) const {
    if (max_ == 0) return absent_;
    // round(value * 255 / max) half up, as floor((2 * value * 255 + max) / (2 * max)).
    const uint64_t max = max_;
    // With max 31, value 16 gives (8160 + 31) / 62 = 132.
    return static_cast<uint8_t>((uint64_t{value} * 255 * 2 + max) / (2 * max));
}

}  // namespace qbs

/*
 * Scales a masked channel to 0..255 in integers, with Scale as the reference for rounding. The
 * constructor tabulates Scale for narrow masks, and FindLanes16 searches for a multiply, add and
 * shift that match it on every value.
 */
#include "decode/MaskChannel.h"

namespace qbs {

MaskChannel::MaskChannel(uint32_t mask, uint8_t absent)
    : mask_(mask), shift_(0), max_(0), absent_(absent), table_() {
    // A zero mask has no set bit to end the loop below. Mask 0x07E0 gives shift 5 and max 63.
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
    // With max 31, value 3 gives (1530 + 31) / 62 = 25, for 24.68 exactly. The product needs 64
    // bits for wide masks.
    return static_cast<uint8_t>((uint64_t{value} * 255 * 2 + max) / (2 * max));
}

int MaskChannel::WholeByte() const {
    return max_ == 255 && shift_ % 8 == 0 && shift_ <= 24 ? static_cast<int>(shift_ / 8) : -1;
}

bool MaskChannel::FindLanes16(Channel16* lanes) const {
    // A max of 0 turns every pixel into 0, so the addend alone yields the absent value; returning
    // here also avoids dividing by zero below.
    if (mask_ == 0) {
        *lanes = Channel16{0, 0, 0, absent_, 0};
        return true;
    }
    if (mask_ > 0xFFFF || max_ > 255) return false;
    // value * multiplier + addend, shifted right by post, must fall in [want << post, (want + 1) <<
    // post) for every value: each value narrows the range the addend may take.
    for (uint32_t post = 0; post <= 8; ++post) {
        const uint32_t near = (255u << post) / max_;
        // The exact ratio lies between these two multipliers. For max 15, post 0 and multiplier 17
        // already fit with addend 0.
        for (uint32_t multiplier = near; multiplier <= near + 1; ++multiplier) {
            int64_t low = 0;
            int64_t high = (int64_t{1} << post) - 1;
            for (uint32_t value = 0; value <= max_ && low <= high; ++value) {
                const int64_t want = Scale(value);
                const int64_t product = int64_t{value} * multiplier;
                if ((want << post) - product > low) low = (want << post) - product;
                if (((want + 1) << post) - 1 - product < high) high = ((want + 1) << post) - 1 - product;
            }
            // The largest value gives the largest sum, which must not wrap in a 16-bit lane.
            if (low <= high && int64_t{max_} * multiplier + low <= 0xFFFF) {
                *lanes = Channel16{static_cast<uint16_t>(shift_), static_cast<uint16_t>(max_),
                                   static_cast<uint16_t>(multiplier), static_cast<uint16_t>(low),
                                   static_cast<uint16_t>(post)};
                return true;
            }
        }
    }
    return false;
}

}  // namespace qbs

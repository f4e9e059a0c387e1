// One channel of a 16- or 32-bit pixel read through its mask: the masked bits shifted down by the
// mask's trailing zero bits, scaled from 0..max (the mask shifted the same way) to 0..255 and
// rounded half up, in integers so that every target rounds alike.
#ifndef QBS_MASK_CHANNEL_H
#define QBS_MASK_CHANNEL_H

#include <cstdint>

#include "decode/Kernels.h"

namespace qbs {

class MaskChannel {
public:
    // absent: the value of a channel whose mask is 0 (0 for a color, 255 for alpha).
    MaskChannel(uint32_t mask, uint8_t absent);

    // Masks of at most 8 bits' span scale through a table of 256; wider ones divide. A channel of
    // at most 8 bits is also one to one: two values under its mask never give one value.
    bool tabled() const { return max_ <= 255; }
    uint8_t FromTable(uint32_t pixel) const { return table_[(pixel & mask_) >> shift_]; }
    uint8_t Scaled(uint32_t pixel) const { return Scale((pixel & mask_) >> shift_); }
    uint8_t Of(uint32_t pixel) const { return tabled() ? FromTable(pixel) : Scaled(pixel); }

    bool absent() const { return mask_ == 0; }
    uint8_t absentValue() const { return absent_; }
    // The byte of a 32-bit pixel that a mask of one whole byte takes unchanged (0 to 3), else -1.
    int WholeByte() const;
    // The channel as 16-bit lanes compute it, for a mask of at most 8 bits' span inside 16 bits:
    // the multiplier and addend that give Scale's own value for every value under the mask.
    // False where there are none.
    bool FindLanes16(Channel16* lanes) const;

private:
    uint8_t Scale(uint32_t value) const;

    uint32_t mask_;
    uint32_t shift_;
    uint32_t max_;
    uint8_t absent_;
    uint8_t table_[256];
};

}  // namespace qbs

#endif

// One channel of a 16- or 32-bit pixel read through its mask: the masked bits shifted down by the
// mask's trailing zero bits, scaled from 0..max (the mask shifted the same way) to 0..255 and
// rounded half up, in integers so that every target rounds alike.
#ifndef QBS_MASK_CHANNEL_H
#define QBS_MASK_CHANNEL_H

#include <cstdint>

namespace qbs {

class MaskChannel {
public:
    // absent: the value of a channel whose mask is 0 (0 for a color, 255 for alpha).
    MaskChannel(uint32_t mask, uint8_t absent);

    // Masks of at most 8 bits' span scale through a table of 256; wider ones divide.
    bool tabled() const { return max_ <= 255; }
    uint8_t FromTable(uint32_t pixel) const { return table_[(pixel & mask_) >> shift_]; }
    uint8_t Scaled(uint32_t pixel) const { return Scale((pixel & mask_) >> shift_); }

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

// The palette as the decoders index it: the RGBA of each of the 256 values an index can take.
// Values past the palette's entries read as opaque black, so that an index out of range costs the
// hot loops no test (the tally tells it from the counts at the end).
#ifndef QBS_PALETTE_TABLE_H
#define QBS_PALETTE_TABLE_H

#include <cstdint>

#include "decode/PixelDecoder.h"

namespace qbs {

class PaletteTable {
public:
    explicit PaletteTable(const PixelFormat& format) {
        for (uint32_t i = 0; i < kMaxPaletteColors; ++i) {
            const bool inPalette = i < format.paletteColors;
            rgba_[i][0] = inPalette ? format.palette[i].red : 0;
            rgba_[i][1] = inPalette ? format.palette[i].green : 0;
            rgba_[i][2] = inPalette ? format.palette[i].blue : 0;
            rgba_[i][3] = 255;
        }
    }

    const uint8_t* operator[](uint32_t index) const { return rgba_[index]; }

private:
    alignas(64) uint8_t rgba_[kMaxPaletteColors][4];
};

}  // namespace qbs

#endif

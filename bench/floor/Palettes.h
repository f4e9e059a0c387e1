// What the palette floors share: the 4-bit tables of a palette, and the distinct colors of the
// entries whose index was seen.
#ifndef QBS_BENCH_FLOOR_PALETTES_H
#define QBS_BENCH_FLOOR_PALETTES_H

#include <stdint.h>

#include "floor/ColorSets.h"
#include "floor/Expand.h"
#include "floor/FloorCase.h"

namespace qbs_floor {
namespace QBS_FLOOR_LEVEL {

inline void FillPalette4(const FloorCase& c, Palette4* palette) {
    for (uint32_t i = 0; i < 16; ++i) {
        palette->red[i] = static_cast<uint8_t>(c.palette[i]);
        palette->green[i] = static_cast<uint8_t>(c.palette[i] >> 8);
        palette->blue[i] = static_cast<uint8_t>(c.palette[i] >> 16);
    }
    for (uint32_t byte = 0; byte < 256; ++byte) {
        palette->pairs[byte] = c.palette[byte >> 4] | uint64_t{c.palette[byte & 15]} << 32;
    }
}

inline uint64_t PaletteColors(const FloorCase& c, const SeenFlags& indices) {
    SmallColorSet colors(256);
    for (uint32_t i = 0; i < 256; ++i) {
        if (indices.seen(i)) colors.Insert(c.palette[i]);
    }
    return colors.Count();
}

// At 4 bits the flags of whole bytes seen give their two indices.
inline void MarkNibblesOfBytes(const SeenFlags& bytes, SeenFlags* indices) {
    for (uint32_t byte = 0; byte < 256; ++byte) {
        if (!bytes.seen(byte)) continue;
        indices->Mark(byte >> 4);
        indices->Mark(byte & 15);
    }
}

}  // namespace QBS_FLOOR_LEVEL
}  // namespace qbs_floor

#endif

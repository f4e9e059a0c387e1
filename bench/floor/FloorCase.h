// What a floor is told about a bitmap and what it finds in it: the facts the decoder gives, found
// by code of the floor's own. The floors read whole, well-formed files (the benchmark's own).
#ifndef QBS_BENCH_FLOOR_CASE_H
#define QBS_BENCH_FLOOR_CASE_H

#include <cstdint>

namespace qbs_floor {

enum class Layout : uint8_t {
    kIndexed,   // 1, 4 or 8 bits through the palette
    kMasked16,  // 16 bits through the masks
    kBgr24,
    kMasked32,  // 32 bits through the masks (BI_RGB's are 0xFF0000, 0xFF00, 0xFF)
    kRle8,
    kRle4,
    kRle24,
};

struct FloorCase {
    const char* path;
    Layout layout;
    uint32_t bits;
    uint32_t width;
    uint32_t height;
    bool topDown;
    uint32_t redMask, greenMask, blueMask, alphaMask;  // alphaMask 0: opaque
    // The palette as RGBA words in memory order (R, G, B, 255); entries past the palette's end
    // are (0, 0, 0, 255), as a decoder shows an index past it.
    uint32_t palette[256];
    uint32_t pixelDataOffset;
    uint64_t fileLength;
};

struct FloorFacts {
    uint64_t pixelsSet;
    uint64_t sums[4];  // red, green, blue, alpha over the set pixels
    uint64_t distinctColors;
    uint64_t hashHigh, hashLow;  // XXH3-128 of the RGBA picture, bottom row first
};

}  // namespace qbs_floor

#endif

// The floor of RLE8, RLE4 and RLE24: the codes parsed from blocks with one check for the block's
// end per code, runs filled wide, each row made whole in a buffer of RGBA and then summed and
// hashed. The codes only move forward, so every pixel left of the cursor is this row's: a jump or
// the row's end clears what the cursor passes over unset.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "floor/ColorSets.h"
#include "floor/Expand.h"
#include "floor/FileBlocks.h"
#include "floor/FloorCase.h"
#include "floor/FloorHash.h"
#include "floor/Palettes.h"
#include "floor/Sums.h"

namespace qbs_floor {
namespace QBS_FLOOR_LEVEL {

FloorFacts RunRle(const FloorCase& c);

namespace {

// Runs and literals write up to this many words past their end. Whatever lies past the cursor is
// cleared when the cursor passes it unset (see Stream), so a short code's last vector needs no
// exact end, and codes of up to 16 pixels take no branch on their length.
constexpr uint32_t kOverwrite = 16;

inline void Fill(uint32_t* out, uint32_t word, uint32_t count) {
#if defined(QBS_FLOOR_SSE)
    const Lanes v = Splat32(word);
    Store(out, v);
    Store(out + kLanePixels, v);
    for (uint32_t i = 2 * kLanePixels; i < count; i += kLanePixels) Store(out + i, v);
#else
    for (uint32_t i = 0; i < count; ++i) out[i] = word;
#endif
}

// Two words in turn, the first at even places.
inline void FillPairs(uint32_t* out, uint32_t first, uint32_t second, uint32_t count) {
#if defined(QBS_FLOOR_SSE)
    const Lanes v = Splat64(first | uint64_t{second} << 32);
    Store(out, v);
    Store(out + kLanePixels, v);
    for (uint32_t i = 2 * kLanePixels; i < count; i += kLanePixels) Store(out + i, v);
#else
    for (uint32_t i = 0; i < count; ++i) out[i] = i % 2 == 0 ? first : second;
#endif
}

// 8-bit indices through the palette, eight at a time: the indices past a literal's end are bytes
// of the block (which has readable bytes past its end), their words overwrite nothing of value.
inline void LookUpEights(const uint8_t* indices, uint32_t count, const uint32_t* palette, uint32_t* out) {
    for (uint32_t i = 0; i < 16 || i < count; i += 8) {
        uint64_t eight;
        memcpy(&eight, indices + i, 8);
        for (uint32_t k = 0; k < 8; ++k) out[i + k] = palette[eight >> (8 * k) & 0xFF];
    }
}

// Bytes of two 4-bit indices, each byte's two words from a table, four bytes at a time, as
// LookUpEights does.
inline void LookUpPairs(const uint8_t* bytes, uint32_t count, const uint64_t* pairs, uint32_t* out) {
    for (uint32_t j = 0; j < 8 || j < count; j += 4) {
        uint32_t four;
        memcpy(&four, bytes + j, 4);
        for (uint32_t k = 0; k < 4; ++k) memcpy(out + 2 * (j + k), &pairs[four >> (8 * k) & 0xFF], 8);
    }
}

class Rle8 {
public:
    static constexpr uint32_t kRunBytes = 2;
    static uint32_t LiteralBytes(uint32_t count) { return count; }

    explicit Rle8(const FloorCase& c) : case_(c), indices_(256) {}

    void Run(const uint8_t* value, uint32_t count, uint32_t* out) {
        indices_.Mark(value[0]);
        Fill(out, case_.palette[value[0]], count);
    }
    void Literal(const uint8_t* bytes, uint32_t count, uint32_t* out) {
        if (!indices_.full()) indices_.MarkAll(bytes, count);
        LookUpEights(bytes, count, case_.palette, out);
    }
    void RowDone() {
        if (!indices_.full()) indices_.Review();
    }
    uint64_t Colors() const { return PaletteColors(case_, indices_); }

private:
    const FloorCase& case_;
    SeenFlags indices_;
};

class Rle4 {
public:
    static constexpr uint32_t kRunBytes = 2;
    static uint32_t LiteralBytes(uint32_t count) { return (count + 1) / 2; }

    explicit Rle4(const FloorCase& c) : case_(c), indices_(256), bytes_(256) {
        FillPalette4(c, &palette_);
    }

    // A run's two indices alternate, the high one first.
    void Run(const uint8_t* value, uint32_t count, uint32_t* out) {
        indices_.Mark(value[0] >> 4);
        if (count > 1) indices_.Mark(value[0] & 15);
        FillPairs(out, case_.palette[value[0] >> 4], case_.palette[value[0] & 15], count);
    }
    // An odd literal's last byte is expanded whole: its second pixel lies past the end.
    void Literal(const uint8_t* bytes, uint32_t count, uint32_t* out) {
        const uint32_t whole = count / 2;
        if (!bytes_.full()) bytes_.MarkAll(bytes, whole);
        if (count % 2 == 1) indices_.Mark(bytes[whole] >> 4);
        LookUpPairs(bytes, (count + 1) / 2, palette_.pairs, out);
    }
    void RowDone() {
        if (!bytes_.full()) bytes_.Review();
    }
    uint64_t Colors() {
        MarkNibblesOfBytes(bytes_, &indices_);
        return PaletteColors(case_, indices_);
    }

private:
    const FloorCase& case_;
    Palette4 palette_;
    SeenFlags indices_;
    SeenFlags bytes_;  // of whole literal bytes
};

template <typename ColorSet>
class Rle24 {
public:
    static constexpr uint32_t kRunBytes = 4;
    static uint32_t LiteralBytes(uint32_t count) { return 3 * count; }

    explicit Rle24(const FloorCase& c) : colors_(uint64_t{c.width} * c.height) {}

    void Run(const uint8_t* bgr, uint32_t count, uint32_t* out) {
        const uint32_t word = uint32_t{bgr[2]} | uint32_t{bgr[1]} << 8 | uint32_t{bgr[0]} << 16 | kOpaque;
        colors_.Insert(word);
        Fill(out, word, count);
    }
    void Literal(const uint8_t* bytes, uint32_t count, uint32_t* out) {
        ExpandBgr(bytes, count, out);
        colors_.InsertPixels(out, count);
    }
    void RowDone() {}
    uint64_t Colors() const { return colors_.Count(); }

private:
    ColorSet colors_;
};

template <typename Kind>
FloorFacts Stream(const FloorCase& c, Kind& kind) {
    FloorFacts facts{};
    FloorHash hash;
    const uint32_t width = c.width;
    const uint64_t height = c.height;
    // A code may start at the last pixel and write 255 + kOverwrite words from there.
    uint32_t* row = static_cast<uint32_t*>(aligned_alloc(64, (size_t{width} + 256 + kOverwrite) * 4 / 64 * 64 + 64));
    if (row == nullptr) abort();
    memset(row, 0, size_t{width} * 4);
    uint64_t x = 0;  // goes past the width where codes run past the row
    uint64_t y = 0;  // rows in the stream's order, the hash's
    uint64_t set = 0;

    // Pixels of count from the cursor inside the picture; the rest are dropped.
    const auto landed = [&](uint32_t count) -> uint32_t {
        if (y >= height || x >= width) return 0;
        return width - x < count ? static_cast<uint32_t>(width - x) : count;
    };
    const auto clear = [&](uint64_t from, uint64_t to) {
        if (y >= height) return;
        if (to > width) to = width;
        if (from < to) memset(row + from, 0, (to - from) * 4);
    };
    const auto endRow = [&] {
        if (y < height) {
            clear(x, width);
            AddSums(row, width, facts.sums);
            hash.Add(row, size_t{width} * 4);
            kind.RowDone();
        }
        ++y;
        x = 0;
    };
    const auto unsetRows = [&](uint64_t rows) {
        if (rows > 0 && y < height) memset(row, 0, size_t{width} * 4);
        for (; rows > 0; --rows, ++y) {
            if (y < height) hash.Add(row, size_t{width} * 4);
        }
    };

    CodeBlocks codes(c.path, c.pixelDataOffset, c.fileLength);
    const uint8_t* end = nullptr;
    const uint8_t* p = codes.Refill(nullptr, &end);
    // The benchmark's streams are whole: a code cut by the file's end ends the parse there.
    for (;;) {
        if (static_cast<size_t>(end - p) < CodeBlocks::kLongestCode && !codes.atFileEnd()) {
            p = codes.Refill(p, &end);
        }
        const size_t left = static_cast<size_t>(end - p);
        if (left < 2) break;
        const uint32_t count = p[0];
        const uint32_t code = p[1];
        if (count > 0) {
            if (left < Kind::kRunBytes) break;
            const uint32_t n = landed(count);
            if (n > 0) kind.Run(p + 1, n, row + x);
            set += n;
            x += count;
            p += Kind::kRunBytes;
        } else if (code == 0) {
            endRow();
            p += 2;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            if (left < 4) break;
            const uint32_t dx = p[2];
            const uint32_t dy = p[3];
            p += 4;
            if (dy == 0) {
                clear(x, x + dx);
                x += dx;
            } else {
                const uint64_t to = x + dx;
                endRow();
                unsetRows(dy - 1);
                x = to;
                clear(0, x);
            }
        } else {
            const uint32_t bytes = Kind::LiteralBytes(code);
            const size_t padded = 2 + bytes + bytes % 2;
            if (left < padded) break;
            const uint32_t n = landed(code);
            if (n > 0) kind.Literal(p + 2, n, row + x);
            set += n;
            x += code;
            p += padded;
        }
    }
    if (y < height) {
        endRow();
        unsetRows(height - y);
    }
    free(row);
    facts.pixelsSet = set;
    facts.distinctColors = kind.Colors();
    hash.Digest(&facts.hashHigh, &facts.hashLow);
    return facts;
}

template <typename Kind>
FloorFacts StreamOf(const FloorCase& c) {
    Kind kind(c);
    return Stream(c, kind);
}

}  // namespace

FloorFacts RunRle(const FloorCase& c) {
    if (c.topDown) {
        fputs("floor: top-down RLE is not a floor case\n", stderr);
        abort();
    }
    switch (c.layout) {
        case Layout::kRle8: return StreamOf<Rle8>(c);
        case Layout::kRle4: return StreamOf<Rle4>(c);
        default:
            return uint64_t{c.width} * c.height <= kSmallPicturePixels ? StreamOf<Rle24<SmallColorSet>>(c)
                                                                       : StreamOf<Rle24<LargeColorSet>>(c);
    }
}

}  // namespace QBS_FLOOR_LEVEL
}  // namespace qbs_floor

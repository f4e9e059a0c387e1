// The floor of uncompressed pictures: rows read in blocks in the hash's order, each row turned
// into RGBA in chunks that stay in the first-level cache, and each chunk summed, its colors
// collected and hashed before the next is made.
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
#include "floor/Masks.h"
#include "floor/Sums.h"

namespace qbs_floor {
namespace QBS_FLOOR_LEVEL {

// Computes the facts of one uncompressed picture: its channel sums, its count of distinct colors
// and the hash of its RGBA. The layout and bit depth select a pixel class, and one loop drives it
// over the rows. For each chunk the class first expands file bytes into a shared buffer; the sums
// and the hash then read that buffer before the next chunk overwrites it. What a class has seen
// builds up over the whole picture, so its Finish runs once, after the last row.
FloorFacts RunUncompressed(const FloorCase& c);

namespace {

// Only the last chunk of a row can be shorter than this, so the odd pixel at 4 bits and the
// part-filled byte at 1 bit turn up at a row's end alone.
constexpr uint32_t kChunkPixels = 4096;  // a multiple of 8: chunks start on whole bytes

[[noreturn]] void Refuse(const char* why) {
    fputs(why, stderr);
    abort();
}

class Indexed8 {
public:
    static constexpr bool kSumsRgba = true;
    explicit Indexed8(const FloorCase& c) : case_(c), indices_(256) {}

    void Chunk(const uint8_t* bytes, uint32_t count, uint32_t* rgba) {
        // Once all 256 indices are seen, more marks cannot change the color count, so both the
        // marking and the review stop.
        if (!indices_.full()) {
            indices_.MarkAll(bytes, count);
            indices_.Review();
        }
        ExpandIndexed8(bytes, count, case_.palette, rgba);
    }
    void Finish(FloorFacts& facts) { facts.distinctColors = PaletteColors(case_, indices_); }

private:
    const FloorCase& case_;
    SeenFlags indices_;
};

class Packed4 {
public:
    static constexpr bool kSumsRgba = true;
    explicit Packed4(const FloorCase& c) : case_(c), bytes_(256), indices_(256) {
        FillPalette4(c, &palette_);
    }

    // Whole bytes are marked as bytes; a row's last pixel alone in its byte as an index.
    void Chunk(const uint8_t* bytes, uint32_t count, uint32_t* rgba) {
        // Five pixels give whole = 2, and the fifth is the high half of bytes[2]. The low half of
        // that byte is no pixel: marking it could count a color the picture does not show.
        const uint32_t whole = count / 2;
        if (!bytes_.full()) {
            bytes_.MarkAll(bytes, whole);
            bytes_.Review();
        }
        ExpandPacked4(bytes, whole, palette_, rgba);
        if (count % 2 == 1) {
            const uint32_t index = bytes[whole] >> 4;
            indices_.Mark(index);
            rgba[count - 1] = case_.palette[index];
        }
    }
    void Finish(FloorFacts& facts) {
        // The whole bytes must be split into indices before the count, or colors seen only in them
        // would be missed.
        MarkNibblesOfBytes(bytes_, &indices_);
        facts.distinctColors = PaletteColors(case_, indices_);
    }

private:
    const FloorCase& case_;
    Palette4 palette_;
    SeenFlags bytes_;
    SeenFlags indices_;
};

// 1 bit: the sums follow from how many pixels are 1, which popcounts tell.
class Packed1 {
public:
    static constexpr bool kSumsRgba = false;
    explicit Packed1(const FloorCase& c) : case_(c) {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            // The highest bit is the leftmost pixel: byte 0x80 gives palette[1] followed by seven
            // times palette[0].
            for (uint32_t bit = 0; bit < 8; ++bit) octets_[byte][bit] = c.palette[byte >> (7 - bit) & 1];
        }
    }

    void Chunk(const uint8_t* bytes, uint32_t count, uint32_t* rgba) {
        const uint32_t whole = count / 8;
        uint32_t j = 0;
        for (; j + 8 <= whole; j += 8) {
            uint64_t word;
            memcpy(&word, bytes + j, 8);
            ones_ += static_cast<uint64_t>(__builtin_popcountll(word));
        }
        for (; j < whole; ++j) ones_ += static_cast<uint64_t>(__builtin_popcount(bytes[j]));
        ExpandPacked1(bytes, whole, octets_, rgba);
        // With 13 pixels, whole is 1 and x runs from 8 to 12, reading bits 7 down to 3 of
        // bytes[1]. The three bits left over are padding and must stay out of ones_, which the
        // sums are built from.
        for (uint32_t x = whole * 8; x < count; ++x) {
            const uint32_t bit = bytes[whole] >> (7 - x % 8) & 1;
            ones_ += bit;
            rgba[x] = case_.palette[bit];
        }
        pixels_ += count;
    }
    void Finish(FloorFacts& facts) {
        // Ten pixels with three ones give counts {7, 3}; a red of 255 in entry 1 then adds 765. An
        // index with no pixels is skipped, so its color is not counted.
        const uint64_t counts[2] = {pixels_ - ones_, ones_};
        SeenFlags indices(256);
        for (uint32_t index = 0; index < 2; ++index) {
            if (counts[index] == 0) continue;
            indices.Mark(index);
            for (int channel = 0; channel < 4; ++channel) {
                facts.sums[channel] += counts[index] * (case_.palette[index] >> (8 * channel) & 0xFF);
            }
        }
        facts.distinctColors = PaletteColors(case_, indices);
    }

private:
    const FloorCase& case_;
    uint32_t octets_[256][8];
    uint64_t pixels_ = 0;
    uint64_t ones_ = 0;
};

// 16 bits: the colors are collected as the pixel's bits under the color masks, 65,536 flags at
// most, and turned into colors at the end.
class Masked16 {
public:
    static constexpr bool kSumsRgba = true;
    explicit Masked16(const FloorCase& c)
        : masks_{c.redMask & 0xFFFF, c.greenMask & 0xFFFF, c.blueMask & 0xFFFF, c.alphaMask & 0xFFFF},
          colorBits_(masks_[0] | masks_[1] | masks_[2]),
          keys_(65536) {
        bool lanes = false;
#if defined(QBS_FLOOR_SSE)
        lanes = true;
        for (int channel = 0; channel < 4; ++channel) {
            lanes = lanes && FindChannel16(masks_[channel], channel == 3 ? 255 : 0, &channels_[channel]);
        }
#endif
        if (!lanes) {
            // Built when the vector path cannot take all four masks, or is not compiled in. Chunk
            // tells the two ways apart by whether table_ is null.
            table_ = static_cast<uint32_t*>(malloc(65536 * sizeof(uint32_t)));
            if (table_ == nullptr) abort();
            for (uint32_t pixel = 0; pixel < 65536; ++pixel) table_[pixel] = RgbaOf(pixel, masks_);
        }
        // Keys with bits outside the color masks never occur: marked from the start, so that the
        // flags are full once every key that can occur is seen.
        for (uint32_t key = 0; key < 65536; ++key) {
            if ((key & ~colorBits_) != 0) keys_.Mark(key);
        }
    }
    ~Masked16() { free(table_); }
    Masked16(const Masked16&) = delete;
    Masked16& operator=(const Masked16&) = delete;

    void Chunk(const uint8_t* bytes, uint32_t count, uint32_t* rgba) {
        if (!keys_.full()) {
            for (uint32_t i = 0; i < count; ++i) {
                // The two bytes are read low byte first. Bits outside the color masks are dropped,
                // so pixels that differ only there share one key.
                keys_.Mark((uint32_t{bytes[2 * i]} | uint32_t{bytes[2 * i + 1]} << 8) & colorBits_);
            }
            // Looking costs a scan of 64 KiB: every 16 chunks.
            if (++chunks_ % 16 == 0) keys_.Review();
        }
#if defined(QBS_FLOOR_SSE)
        if (table_ == nullptr) {
            ExpandMasked16(bytes, count, channels_, rgba);
            return;
        }
#endif
        ExpandThroughTable16(bytes, count, table_, rgba);
    }

    void Finish(FloorFacts& facts) {
        // Each channel's scaling is one to one where its mask spans at most 8 bits: then the keys
        // are as many as the colors.
        bool oneToOne = true;
        for (int channel = 0; channel < 3; ++channel) {
            const uint32_t mask = masks_[channel];
            // A mask of 0xF800 shifts down to 31 and passes; one of 0x03FF stays 1023, and its
            // 1024 values cannot all differ in 8 bits. Zero is tested first because it has no
            // lowest set bit to shift by.
            oneToOne = oneToOne && (mask == 0 || (mask >> TrailingZeros(mask)) <= 255);
        }
        SmallColorSet colors(65536);
        uint64_t keys = 0;
        for (uint32_t key = 0; key < 65536; ++key) {
            // Keys outside the masks were marked by the constructor, not by a pixel, and must be
            // left out here.
            if ((key & ~colorBits_) != 0 || !keys_.seen(key)) continue;
            ++keys;
            if (!oneToOne) colors.Insert(RgbaOf(key, masks_));
        }
        facts.distinctColors = oneToOne ? keys : colors.Count();
    }

private:
    // Must stay declared before colorBits_, whose initializer reads it.
    uint32_t masks_[4];
    uint32_t colorBits_;
    Channel16 channels_[4] = {};
    uint32_t* table_ = nullptr;
    SeenFlags keys_;
    uint32_t chunks_ = 0;
};

template <typename Colors>
class Bgr24 {
public:
    static constexpr bool kSumsRgba = true;
    Bgr24(const FloorCase&, Colors& colors) : colors_(colors) {}
    void Chunk(const uint8_t* bytes, uint32_t count, uint32_t* rgba) {
        ExpandBgr(bytes, count, rgba);
        colors_.InsertPixels(rgba, count);
    }
    void Finish(FloorFacts& facts) { facts.distinctColors = colors_.Count(); }

private:
    // Owned by DirectRows, which keeps the set alive until Finish has read it.
    Colors& colors_;
};

template <typename Colors>
class Masked32 {
public:
    static constexpr bool kSumsRgba = true;
    Masked32(const FloorCase& c, Colors& colors) : colors_(colors) {
        const uint32_t masks[4] = {c.redMask, c.greenMask, c.blueMask, c.alphaMask};
        if (!FindByteOrder(masks, &order_)) Refuse("floor: 32-bit masks of whole bytes only\n");
    }
    void Chunk(const uint8_t* bytes, uint32_t count, uint32_t* rgba) {
        ShuffleBytes(bytes, count, order_, rgba);
        colors_.InsertPixels(rgba, count);
    }
    void Finish(FloorFacts& facts) { facts.distinctColors = colors_.Count(); }

private:
    Colors& colors_;
    ByteOrder order_;
};

template <typename Pixels>
FloorFacts Rows(const FloorCase& c, Pixels& pixels) {
    FloorFacts facts{};
    FloorHash hash;
    uint32_t* rgba = static_cast<uint32_t*>(aligned_alloc(64, kChunkPixels * sizeof(uint32_t)));
    if (rgba == nullptr) abort();
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes. The product is taken in 64 bits because width times bits can exceed
    // 32.
    const uint64_t stride = (uint64_t{c.width} * c.bits + 31) / 32 * 4;
    RowBlocks blocks(c.path, c.pixelDataOffset, stride, c.height, c.topDown);
    uint32_t rows = 0;
    ptrdiff_t step = 0;
    while (const uint8_t* row = blocks.Next(&rows, &step)) {
        for (uint32_t r = 0; r < rows; ++r, row += step) {
            for (uint32_t x = 0; x < c.width; x += kChunkPixels) {
                // A width of 5000 gives chunks of 4096 and 904 pixels.
                const uint32_t count = c.width - x < kChunkPixels ? c.width - x : kChunkPixels;
                pixels.Chunk(row + uint64_t{x} * c.bits / 8, count, rgba);
                if (Pixels::kSumsRgba) AddSums(rgba, count, facts.sums);
                // Only pixels are hashed, never the row's padding.
                hash.Add(rgba, 4 * size_t{count});
            }
        }
    }
    free(rgba);
    facts.pixelsSet = uint64_t{c.width} * c.height;
    // Must follow the last chunk: at 1 bit this is also where the sums are filled in.
    pixels.Finish(facts);
    hash.Digest(&facts.hashHigh, &facts.hashLow);
    return facts;
}

template <template <typename> class Direct, typename Colors>
FloorFacts DirectRows(const FloorCase& c) {
    // Declared before pixels, which holds a reference to it.
    Colors colors(uint64_t{c.width} * c.height);
    Direct<Colors> pixels(c, colors);
    return Rows(c, pixels);
}

template <template <typename> class Direct>
FloorFacts DirectRowsSized(const FloorCase& c) {
    return uint64_t{c.width} * c.height <= kSmallPicturePixels ? DirectRows<Direct, SmallColorSet>(c)
                                                               : DirectRows<Direct, LargeColorSet>(c);
}

}  // namespace

FloorFacts RunUncompressed(const FloorCase& c) {
    switch (c.layout) {
        case Layout::kIndexed:
            if (c.bits == 8) {
                Indexed8 pixels(c);
                return Rows(c, pixels);
            }
            if (c.bits == 4) {
                Packed4 pixels(c);
                return Rows(c, pixels);
            }
            if (c.bits == 1) {
                Packed1 pixels(c);
                return Rows(c, pixels);
            }
            // Refuse does not return, so control cannot fall into the 16-bit case.
            Refuse("floor: palettes of 1, 4 or 8 bits only\n");
        case Layout::kMasked16: {
            Masked16 pixels(c);
            return Rows(c, pixels);
        }
        case Layout::kBgr24: return DirectRowsSized<Bgr24>(c);
        case Layout::kMasked32: return DirectRowsSized<Masked32>(c);
        default: Refuse("floor: not an uncompressed layout\n");
    }
}

}  // namespace QBS_FLOOR_LEVEL
}  // namespace qbs_floor

// Stored pixels to RGBA words (R, G, B, A in memory order), one function per way of storing them.
// Each writes exactly count words and reads no byte past the pixels it is given.
#ifndef QBS_BENCH_FLOOR_EXPAND_H
#define QBS_BENCH_FLOOR_EXPAND_H

#include <stdint.h>
#include <string.h>

#include "floor/Lanes.h"

namespace qbs_floor {
namespace QBS_FLOOR_LEVEL {

constexpr uint32_t kOpaque = 0xFF000000u;

// 24-bit B, G, R.
inline void ExpandBgr(const uint8_t* bgr, uint32_t count, uint32_t* out) {
    uint32_t i = 0;
#if defined(QBS_FLOOR_AVX2)
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128,
                                           2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(kOpaque));
    // 8 pixels are 24 bytes; the two loads reach 28.
    for (; count - i >= 10; i += 8) {
        const uint8_t* p = bgr + 3 * size_t{i};
        const __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
        Store(out + i, _mm256_or_si256(_mm256_shuffle_epi8(v, order), alpha));
    }
#endif
#if defined(QBS_FLOOR_SSE)
    const __m128i order4 = _mm_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128);
    const __m128i alpha4 = _mm_set1_epi32(static_cast<int>(kOpaque));
    // 4 pixels are 12 bytes; the load reaches 16.
    for (; count - i >= 6; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * size_t{i}));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_shuffle_epi8(v, order4), alpha4));
    }
#endif
    for (; i < count; ++i) {
        const uint8_t* p = bgr + 3 * size_t{i};
        out[i] = uint32_t{p[2]} | uint32_t{p[1]} << 8 | uint32_t{p[0]} << 16 | kOpaque;
    }
}

// 32-bit pixels whose masks each take one whole byte (or are 0): a byte shuffle. from[c] is the
// byte of the stored pixel that gives channel c (R, G, B, A), or -1 for none (0, alpha 255).
struct ByteOrder {
    int8_t from[4];
};

inline void ShuffleBytes(const uint8_t* in, uint32_t count, const ByteOrder& order, uint32_t* out) {
    uint32_t fill = 0;  // what a channel without a byte holds
    if (order.from[3] < 0) fill = kOpaque;
    uint32_t i = 0;
#if defined(QBS_FLOOR_SSE)
    int8_t control[16];
    for (int pixel = 0; pixel < 4; ++pixel) {
        for (int c = 0; c < 4; ++c) {
            control[4 * pixel + c] = order.from[c] < 0 ? -128 : static_cast<int8_t>(4 * pixel + order.from[c]);
        }
    }
    const __m128i control4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(control));
#if defined(QBS_FLOOR_AVX2)
    const __m256i control8 = _mm256_broadcastsi128_si256(control4);
    const __m256i fill8 = _mm256_set1_epi32(static_cast<int>(fill));
    for (; count - i >= 8; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * size_t{i}));
        Store(out + i, _mm256_or_si256(_mm256_shuffle_epi8(v, control8), fill8));
    }
#endif
    const __m128i fill4 = _mm_set1_epi32(static_cast<int>(fill));
    for (; count - i >= 4; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * size_t{i}));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_shuffle_epi8(v, control4), fill4));
    }
#endif
    for (; i < count; ++i) {
        const uint8_t* p = in + 4 * size_t{i};
        uint32_t word = fill;
        for (int c = 0; c < 4; ++c) {
            if (order.from[c] >= 0) word |= uint32_t{p[order.from[c]]} << (8 * c);
        }
        out[i] = word;
    }
}

// One channel of a 16-bit pixel as (((pixel >> shift) & max) * multiplier + addend) >> post: the
// masked bits scaled from 0..max to 0..255, found for each mask when the floor starts, with every
// step inside 16-bit lanes.
struct Channel16 {
    uint16_t shift, max, multiplier, addend, post;
};

inline uint32_t Scale16(uint32_t pixel, const Channel16 channels[4]) {
    uint32_t word = 0;
    for (int c = 0; c < 4; ++c) {
        const Channel16& k = channels[c];
        word |= ((((pixel >> k.shift) & k.max) * k.multiplier + k.addend) >> k.post) << (8 * c);
    }
    return word;
}

#if defined(QBS_FLOOR_SSE)
inline void ExpandMasked16(const uint8_t* in, uint32_t count, const Channel16 channels[4], uint32_t* out) {
    uint32_t i = 0;
    __m128i shift[4], post[4], max[4], multiplier[4], addend[4];
    for (int c = 0; c < 4; ++c) {
        shift[c] = _mm_cvtsi32_si128(channels[c].shift);
        post[c] = _mm_cvtsi32_si128(channels[c].post);
        max[c] = _mm_set1_epi16(static_cast<int16_t>(channels[c].max));
        multiplier[c] = _mm_set1_epi16(static_cast<int16_t>(channels[c].multiplier));
        addend[c] = _mm_set1_epi16(static_cast<int16_t>(channels[c].addend));
    }
#if defined(QBS_FLOOR_AVX2)
    __m256i max8[4], multiplier8[4], addend8[4];
    for (int c = 0; c < 4; ++c) {
        max8[c] = _mm256_broadcastsi128_si256(max[c]);
        multiplier8[c] = _mm256_broadcastsi128_si256(multiplier[c]);
        addend8[c] = _mm256_broadcastsi128_si256(addend[c]);
    }
    for (; count - i >= 16; i += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * size_t{i}));
        __m256i c8[4];
        for (int c = 0; c < 4; ++c) {
            const __m256i bits = _mm256_and_si256(_mm256_srl_epi16(v, shift[c]), max8[c]);
            c8[c] = _mm256_srl_epi16(_mm256_add_epi16(_mm256_mullo_epi16(bits, multiplier8[c]), addend8[c]), post[c]);
        }
        const __m256i rg = _mm256_or_si256(c8[0], _mm256_slli_epi16(c8[1], 8));
        const __m256i ba = _mm256_or_si256(c8[2], _mm256_slli_epi16(c8[3], 8));
        const __m256i low = _mm256_unpacklo_epi16(rg, ba);   // pixels 0-3 and 8-11
        const __m256i high = _mm256_unpackhi_epi16(rg, ba);  // pixels 4-7 and 12-15
        Store(out + i, _mm256_permute2x128_si256(low, high, 0x20));
        Store(out + i + 8, _mm256_permute2x128_si256(low, high, 0x31));
    }
#endif
    for (; count - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * size_t{i}));
        __m128i c4[4];
        for (int c = 0; c < 4; ++c) {
            const __m128i bits = _mm_and_si128(_mm_srl_epi16(v, shift[c]), max[c]);
            c4[c] = _mm_srl_epi16(_mm_add_epi16(_mm_mullo_epi16(bits, multiplier[c]), addend[c]), post[c]);
        }
        const __m128i rg = _mm_or_si128(c4[0], _mm_slli_epi16(c4[1], 8));
        const __m128i ba = _mm_or_si128(c4[2], _mm_slli_epi16(c4[3], 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(rg, ba));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi16(rg, ba));
    }
    for (; i < count; ++i) out[i] = Scale16(uint32_t{in[2 * i]} | uint32_t{in[2 * i + 1]} << 8, channels);
}
#endif

// 16-bit pixels through a table of 65,536 words: without vectors one lookup a pixel is cheaper
// than four scalings, and it takes masks of any width.
inline void ExpandThroughTable16(const uint8_t* in, uint32_t count, const uint32_t* table, uint32_t* out) {
    for (uint32_t i = 0; i < count; ++i) out[i] = table[uint32_t{in[2 * i]} | uint32_t{in[2 * i + 1]} << 8];
}

// 8-bit indices through the palette. One load a pixel from a table of 1 KiB: AVX2's gather was
// slower on the processors tried, and palettes of 256 colors are past a byte shuffle's 16.
inline void ExpandIndexed8(const uint8_t* indices, uint32_t count, const uint32_t* palette, uint32_t* out) {
    uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        uint64_t eight;
        memcpy(&eight, indices + i, 8);
        for (uint32_t k = 0; k < 8; ++k) out[i + k] = palette[eight >> (8 * k) & 0xFF];
    }
    for (; i < count; ++i) out[i] = palette[indices[i]];
}

// Bytes of two 4-bit indices, the left pixel in the high half. The palette's 16 entries as three
// tables of 16 bytes, red, green and blue, for the byte shuffles; and each byte's two pixels as
// one 8-byte word, for the portable build and the bytes short of a vector.
struct Palette4 {
    alignas(16) uint8_t red[16], green[16], blue[16];
    uint64_t pairs[256];
};

// The AVX2 build runs the 128-bit shuffles too: the hash, not this, is most of a 4-bit floor.
inline void ExpandPacked4(const uint8_t* bytes, uint32_t byteCount, const Palette4& palette, uint32_t* out) {
    uint32_t j = 0;
#if defined(QBS_FLOOR_SSE)
    const __m128i red = _mm_load_si128(reinterpret_cast<const __m128i*>(palette.red));
    const __m128i green = _mm_load_si128(reinterpret_cast<const __m128i*>(palette.green));
    const __m128i blue = _mm_load_si128(reinterpret_cast<const __m128i*>(palette.blue));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i opaque = _mm_set1_epi8(-1);
    for (; byteCount - j >= 16; j += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + j));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(b, 4), nibble);
        const __m128i low = _mm_and_si128(b, nibble);
        const __m128i halves[2] = {_mm_unpacklo_epi8(high, low), _mm_unpackhi_epi8(high, low)};
        for (int h = 0; h < 2; ++h) {
            const __m128i r = _mm_shuffle_epi8(red, halves[h]);
            const __m128i g = _mm_shuffle_epi8(green, halves[h]);
            const __m128i bl = _mm_shuffle_epi8(blue, halves[h]);
            const __m128i rg0 = _mm_unpacklo_epi8(r, g), rg1 = _mm_unpackhi_epi8(r, g);
            const __m128i ba0 = _mm_unpacklo_epi8(bl, opaque), ba1 = _mm_unpackhi_epi8(bl, opaque);
            __m128i* to = reinterpret_cast<__m128i*>(out + 2 * size_t{j} + 16 * h);
            _mm_storeu_si128(to, _mm_unpacklo_epi16(rg0, ba0));
            _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(rg0, ba0));
            _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(rg1, ba1));
            _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(rg1, ba1));
        }
    }
#endif
    for (; j < byteCount; ++j) memcpy(out + 2 * size_t{j}, &palette.pairs[bytes[j]], 8);
}

// Bytes of eight 1-bit indices, the left pixel in the high bit: each byte's 8 pixels from a table
// of 256 x 32 bytes.
inline void ExpandPacked1(const uint8_t* bytes, uint32_t byteCount, const uint32_t (*octets)[8], uint32_t* out) {
    for (uint32_t j = 0; j < byteCount; ++j) memcpy(out + 8 * size_t{j}, octets[bytes[j]], 32);
}

}  // namespace QBS_FLOOR_LEVEL
}  // namespace qbs_floor

#endif

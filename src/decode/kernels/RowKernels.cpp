// Stored pixels of 16, 24 and 32 bits turned into RGBA: the kernels of uncompressed rows. Each
// writes exactly count pixels and reads no byte past the count pixels it is given, so a vector
// loop stops where its last load would pass them and the rest go one at a time.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "decode/Kernels.h"
#include "decode/kernels/KernelLevel.h"

namespace qbs {
namespace QBS_KERNEL_LEVEL {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t Scale16(uint32_t pixel, const Channel16 channels[4]) {
    uint32_t word = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const Channel16& k = channels[c];
        word |= ((((pixel >> k.shift) & k.max) * k.multiplier + k.addend) >> k.post) << (8 * c);
    }
    return word;
}

#if defined(QBS_KERNEL_WASM_SIMD)
// Four pixels of B, G, R from a 16-byte load, as SSSE3's shuffle below: a swizzle index of 16 or
// more gives a zero byte, which the alpha fills.
void ExpandFourBgr(const uint8_t* bgr, uint8_t* rgba) {
    const v128_t order = wasm_i8x16_make(2, 1, 0, 16, 5, 4, 3, 16, 8, 7, 6, 16, 11, 10, 9, 16);
    const v128_t v = wasm_v128_load(bgr);
    wasm_v128_store(rgba, wasm_v128_or(wasm_i8x16_swizzle(v, order), wasm_u32x4_splat(kOpaque)));
}
#endif

#if defined(QBS_KERNEL_SSE2)
// Eight 16-bit pixels, one channel: its bits shifted down, masked, scaled within 16-bit lanes.
struct Lanes16 {
    __m128i shift, post, max, multiplier, addend;
};
#endif

}  // namespace

// B, G, R to R, G, B, 255. The vector loads take whole 4-byte groups of 3-byte pixels into the
// 16-byte lanes of a byte shuffle: 4 pixels (12 bytes) to a lane.
void ExpandBgr(const uint8_t* bgr, size_t count, uint8_t* rgba) {
    size_t i = 0;
#if defined(QBS_KERNEL_SSSE3)
    const __m128i order = _mm_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128);
#if defined(QBS_KERNEL_AVX512)
    // 16 pixels are 48 bytes of a 64-byte load: each lane's 12 of them moved to it as 3 dwords.
    const __m512i spread = _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
    // The zero-masked broadcast: GCC 12's plain one warns of its own undefined vector.
    const __m512i order16 = _mm512_maskz_broadcast_i32x4(0xFFFF, order);
    const __m512i alpha16 = _mm512_set1_epi32(static_cast<int>(kOpaque));
    for (; count - i >= 22; i += 16) {
        const __m512i v = _mm512_permutexvar_epi32(spread, _mm512_loadu_si512(bgr + 3 * i));
        _mm512_storeu_si512(rgba + 4 * i, _mm512_or_si512(_mm512_shuffle_epi8(v, order16), alpha16));
    }
#endif
#if defined(QBS_KERNEL_AVX2)
    // 8 pixels are 24 bytes of a 32-byte load.
    const __m256i spread8 = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const __m256i order8 = _mm256_broadcastsi128_si256(order);
    const __m256i alpha8 = _mm256_set1_epi32(static_cast<int>(kOpaque));
    for (; count - i >= 11; i += 8) {
        const __m256i v = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgr + 3 * i)), spread8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgba + 4 * i),
                            _mm256_or_si256(_mm256_shuffle_epi8(v, order8), alpha8));
    }
#endif
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
    for (; count - i >= 6; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba + 4 * i),
                         _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
    }
#elif defined(QBS_KERNEL_NEON)
    // 16 pixels loaded as three planes and stored as four.
    for (; count - i >= 16; i += 16) {
        const uint8x16x3_t planes = vld3q_u8(bgr + 3 * i);
        const uint8x16x4_t pixels = {{planes.val[2], planes.val[1], planes.val[0], vdupq_n_u8(255)}};
        vst4q_u8(rgba + 4 * i, pixels);
    }
#elif defined(QBS_KERNEL_WASM_SIMD)
    for (; count - i >= 6; i += 4) ExpandFourBgr(bgr + 3 * i, rgba + 4 * i);
#endif
    for (; i < count; ++i) {
        const uint8_t* p = bgr + 3 * i;
        const uint32_t word = uint32_t{p[2]} | uint32_t{p[1]} << 8 | uint32_t{p[0]} << 16 | kOpaque;
        memcpy(rgba + 4 * i, &word, 4);
    }
}

// As ExpandBgr, in whole groups of 16 pixels: up to 15 pixels more are written past count, from
// up to 49 bytes read past its pixels (an RLE24 literal in the block reader's span), so that a
// literal's length costs no branch.
void ExpandBgrGroups(const uint8_t* bgr, size_t count, uint8_t* rgba) {
    for (size_t i = 0; i < count; i += 16) {
#if defined(QBS_KERNEL_SSSE3)
        const __m128i order = _mm_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128);
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
        for (size_t k = 0; k < 16; k += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * (i + k)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba + 4 * (i + k)),
                             _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
        }
#elif defined(QBS_KERNEL_NEON)
        const uint8x16x3_t planes = vld3q_u8(bgr + 3 * i);
        const uint8x16x4_t pixels = {{planes.val[2], planes.val[1], planes.val[0], vdupq_n_u8(255)}};
        vst4q_u8(rgba + 4 * i, pixels);
#elif defined(QBS_KERNEL_WASM_SIMD)
        for (size_t k = 0; k < 16; k += 4) ExpandFourBgr(bgr + 3 * (i + k), rgba + 4 * (i + k));
#else
        for (size_t k = 0; k < 16; ++k) {
            const uint8_t* p = bgr + 3 * (i + k);
            const uint32_t word = uint32_t{p[2]} | uint32_t{p[1]} << 8 | uint32_t{p[0]} << 16 | kOpaque;
            memcpy(rgba + 4 * (i + k), &word, 4);
        }
#endif
    }
}

void ShuffleWords(const uint8_t* pixels, size_t count, const WordShuffle& shuffle, uint8_t* rgba) {
    uint32_t fill;
    memcpy(&fill, shuffle.fill, 4);
    size_t i = 0;
#if defined(QBS_KERNEL_SSSE3)
    const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(shuffle.control));
#if defined(QBS_KERNEL_AVX512)
    const __m512i control16 = _mm512_maskz_broadcast_i32x4(0xFFFF, control);
    const __m512i fill16 = _mm512_set1_epi32(static_cast<int>(fill));
    for (; count - i >= 16; i += 16) {
        const __m512i v = _mm512_loadu_si512(pixels + 4 * i);
        _mm512_storeu_si512(rgba + 4 * i, _mm512_or_si512(_mm512_shuffle_epi8(v, control16), fill16));
    }
#endif
#if defined(QBS_KERNEL_AVX2)
    const __m256i control8 = _mm256_broadcastsi128_si256(control);
    const __m256i fill8 = _mm256_set1_epi32(static_cast<int>(fill));
    for (; count - i >= 8; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 4 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgba + 4 * i),
                            _mm256_or_si256(_mm256_shuffle_epi8(v, control8), fill8));
    }
#endif
    const __m128i fill4 = _mm_set1_epi32(static_cast<int>(fill));
    for (; count - i >= 4; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba + 4 * i),
                         _mm_or_si128(_mm_shuffle_epi8(v, control), fill4));
    }
#elif defined(QBS_KERNEL_NEON)
    // An index of 16 or more (0x80) looks up 0.
    const uint8x16_t control = vld1q_u8(shuffle.control);
    const uint8x16_t fill4 = vreinterpretq_u8_u32(vdupq_n_u32(fill));
    for (; count - i >= 4; i += 4) {
        const uint8x16_t v = vld1q_u8(pixels + 4 * i);
        vst1q_u8(rgba + 4 * i, vorrq_u8(vqtbl1q_u8(v, control), fill4));
    }
#endif
    for (; i < count; ++i) {
        for (uint32_t c = 0; c < 4; ++c) {
            const uint8_t from = shuffle.control[c];
            rgba[4 * i + c] = static_cast<uint8_t>((from < 4 ? pixels[4 * i + from] : 0) | shuffle.fill[c]);
        }
    }
}

void ScaleMasked16(const uint8_t* pixels, size_t count, const Channel16 channels[4], uint8_t* rgba) {
    size_t i = 0;
#if defined(QBS_KERNEL_SSE2)
    Lanes16 k[4];
    for (uint32_t c = 0; c < 4; ++c) {
        k[c].shift = _mm_cvtsi32_si128(channels[c].shift);
        k[c].post = _mm_cvtsi32_si128(channels[c].post);
        k[c].max = _mm_set1_epi16(static_cast<short>(channels[c].max));
        k[c].multiplier = _mm_set1_epi16(static_cast<short>(channels[c].multiplier));
        k[c].addend = _mm_set1_epi16(static_cast<short>(channels[c].addend));
    }
#if defined(QBS_KERNEL_AVX2)
    __m256i max8[4], multiplier8[4], addend8[4];
    for (uint32_t c = 0; c < 4; ++c) {
        max8[c] = _mm256_broadcastsi128_si256(k[c].max);
        multiplier8[c] = _mm256_broadcastsi128_si256(k[c].multiplier);
        addend8[c] = _mm256_broadcastsi128_si256(k[c].addend);
    }
    for (; count - i >= 16; i += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 2 * i));
        __m256i scaled[4];
        for (uint32_t c = 0; c < 4; ++c) {
            const __m256i bits = _mm256_and_si256(_mm256_srl_epi16(v, k[c].shift), max8[c]);
            scaled[c] = _mm256_srl_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(bits, multiplier8[c]), addend8[c]), k[c].post);
        }
        const __m256i rg = _mm256_or_si256(scaled[0], _mm256_slli_epi16(scaled[1], 8));
        const __m256i ba = _mm256_or_si256(scaled[2], _mm256_slli_epi16(scaled[3], 8));
        // The unpacks work within 128-bit lanes: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i low = _mm256_unpacklo_epi16(rg, ba);
        const __m256i high = _mm256_unpackhi_epi16(rg, ba);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgba + 4 * i), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgba + 4 * i + 32), _mm256_permute2x128_si256(low, high, 0x31));
    }
#endif
    for (; count - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 2 * i));
        __m128i scaled[4];
        for (uint32_t c = 0; c < 4; ++c) {
            const __m128i bits = _mm_and_si128(_mm_srl_epi16(v, k[c].shift), k[c].max);
            scaled[c] = _mm_srl_epi16(_mm_add_epi16(_mm_mullo_epi16(bits, k[c].multiplier), k[c].addend), k[c].post);
        }
        const __m128i rg = _mm_or_si128(scaled[0], _mm_slli_epi16(scaled[1], 8));
        const __m128i ba = _mm_or_si128(scaled[2], _mm_slli_epi16(scaled[3], 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba + 4 * i), _mm_unpacklo_epi16(rg, ba));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba + 4 * i + 16), _mm_unpackhi_epi16(rg, ba));
    }
#elif defined(QBS_KERNEL_NEON)
    int16x8_t shift[4], post[4];
    uint16x8_t max[4], multiplier[4], addend[4];
    for (uint32_t c = 0; c < 4; ++c) {
        // NEON shifts right by shifting left a negative count.
        shift[c] = vdupq_n_s16(static_cast<int16_t>(-channels[c].shift));
        post[c] = vdupq_n_s16(static_cast<int16_t>(-channels[c].post));
        max[c] = vdupq_n_u16(channels[c].max);
        multiplier[c] = vdupq_n_u16(channels[c].multiplier);
        addend[c] = vdupq_n_u16(channels[c].addend);
    }
    for (; count - i >= 8; i += 8) {
        const uint16x8_t v = vreinterpretq_u16_u8(vld1q_u8(pixels + 2 * i));
        uint16x8_t scaled[4];
        for (uint32_t c = 0; c < 4; ++c) {
            const uint16x8_t bits = vandq_u16(vshlq_u16(v, shift[c]), max[c]);
            scaled[c] = vshlq_u16(vaddq_u16(vmulq_u16(bits, multiplier[c]), addend[c]), post[c]);
        }
        const uint16x8_t rg = vorrq_u16(scaled[0], vshlq_n_u16(scaled[1], 8));
        const uint16x8_t ba = vorrq_u16(scaled[2], vshlq_n_u16(scaled[3], 8));
        vst1q_u8(rgba + 4 * i, vreinterpretq_u8_u16(vzip1q_u16(rg, ba)));
        vst1q_u8(rgba + 4 * i + 16, vreinterpretq_u8_u16(vzip2q_u16(rg, ba)));
    }
#endif
    for (; i < count; ++i) {
        const uint32_t word = Scale16(uint32_t{pixels[2 * i]} | uint32_t{pixels[2 * i + 1]} << 8, channels);
        memcpy(rgba + 4 * i, &word, 4);
    }
}

}  // namespace QBS_KERNEL_LEVEL
}  // namespace qbs

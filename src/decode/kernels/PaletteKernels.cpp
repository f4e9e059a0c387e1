// Palette indices turned into RGBA pixels: the kernels that look colors up.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "decode/Kernels.h"
#include "decode/kernels/KernelLevel.h"

namespace qbs {
namespace QBS_KERNEL_LEVEL {

// Bytes of two 4-bit indices, the left pixel in the high half. A palette of 16 entries fits a
// byte shuffle's table: each channel of 16 bytes of pixels is one shuffle of its 16 entries.
void ExpandNibbles(const uint8_t* bytes, size_t count, const NibblePalette& palette, uint8_t* rgba) {
    size_t j = 0;
#if defined(QBS_KERNEL_SSSE3)
    const __m128i red = _mm_load_si128(reinterpret_cast<const __m128i*>(palette.channels[0]));
    const __m128i green = _mm_load_si128(reinterpret_cast<const __m128i*>(palette.channels[1]));
    const __m128i blue = _mm_load_si128(reinterpret_cast<const __m128i*>(palette.channels[2]));
    const __m128i alpha = _mm_load_si128(reinterpret_cast<const __m128i*>(palette.channels[3]));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    for (; count - j >= 16; j += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + j));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(b, 4), nibble);
        const __m128i low = _mm_and_si128(b, nibble);
        // The 32 pixels' indices in order: each byte's high nibble, then its low one.
        const __m128i halves[2] = {_mm_unpacklo_epi8(high, low), _mm_unpackhi_epi8(high, low)};
        for (int h = 0; h < 2; ++h) {
            const __m128i r = _mm_shuffle_epi8(red, halves[h]);
            const __m128i g = _mm_shuffle_epi8(green, halves[h]);
            const __m128i bl = _mm_shuffle_epi8(blue, halves[h]);
            const __m128i a = _mm_shuffle_epi8(alpha, halves[h]);
            const __m128i rg0 = _mm_unpacklo_epi8(r, g), rg1 = _mm_unpackhi_epi8(r, g);
            const __m128i ba0 = _mm_unpacklo_epi8(bl, a), ba1 = _mm_unpackhi_epi8(bl, a);
            __m128i* to = reinterpret_cast<__m128i*>(rgba + 8 * j + 64 * h);
            _mm_storeu_si128(to, _mm_unpacklo_epi16(rg0, ba0));
            _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(rg0, ba0));
            _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(rg1, ba1));
            _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(rg1, ba1));
        }
    }
#elif defined(QBS_KERNEL_NEON)
    uint8x16x4_t table;
    for (int c = 0; c < 4; ++c) table.val[c] = vld1q_u8(palette.channels[c]);
    const uint8x16_t nibble = vdupq_n_u8(0x0F);
    for (; count - j >= 16; j += 16) {
        const uint8x16_t b = vld1q_u8(bytes + j);
        // The 32 pixels' indices in order: each byte's high nibble, then its low one.
        const uint8x16x2_t indices = vzipq_u8(vshrq_n_u8(b, 4), vandq_u8(b, nibble));
        for (int h = 0; h < 2; ++h) {
            uint8x16x4_t pixels;
            for (int c = 0; c < 4; ++c) pixels.val[c] = vqtbl1q_u8(table.val[c], indices.val[h]);
            // Four channels of 16 pixels stored interleaved: 16 RGBA pixels.
            vst4q_u8(rgba + 8 * j + 64 * h, pixels);
        }
    }
#endif
    for (; j < count; ++j) memcpy(rgba + 8 * j, palette.pairs[bytes[j]], 8);
}

}  // namespace QBS_KERNEL_LEVEL
}  // namespace qbs

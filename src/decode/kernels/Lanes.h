// The widest integer vector of a level, with the few operations the kernels share, so that a kernel
// written once with them runs at every width: 512 bits under AVX-512, 256 under AVX2, 128 under
// SSE2, SSSE3 and NEON, and a 64-bit word of four 16-bit lanes in the portable build (the lanes of a
// word never carry into each other where a kernel keeps every lane below 2^16).
#ifndef QBS_KERNEL_LANES_H
#define QBS_KERNEL_LANES_H

#include <stdint.h>
#include <string.h>

#include "decode/kernels/KernelLevel.h"

namespace qbs {
namespace QBS_KERNEL_LEVEL {

#if defined(QBS_KERNEL_AVX512)
using Lanes = __m512i;
inline Lanes Load(const void* p) { return _mm512_loadu_si512(p); }
inline void Store(void* p, Lanes v) { _mm512_storeu_si512(p, v); }
inline Lanes Splat16(uint16_t v) { return _mm512_set1_epi16(static_cast<short>(v)); }
inline Lanes And(Lanes a, Lanes b) { return _mm512_and_si512(a, b); }
inline Lanes Add16(Lanes a, Lanes b) { return _mm512_add_epi16(a, b); }
template <int kBits> Lanes ShiftRight16(Lanes v) { return _mm512_srli_epi16(v, kBits); }
#elif defined(QBS_KERNEL_AVX2)
using Lanes = __m256i;
inline Lanes Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store(void* p, Lanes v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
inline Lanes Splat16(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
inline Lanes And(Lanes a, Lanes b) { return _mm256_and_si256(a, b); }
inline Lanes Add16(Lanes a, Lanes b) { return _mm256_add_epi16(a, b); }
template <int kBits> Lanes ShiftRight16(Lanes v) { return _mm256_srli_epi16(v, kBits); }
#elif defined(QBS_KERNEL_SSE2)
using Lanes = __m128i;
inline Lanes Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, Lanes v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline Lanes Splat16(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
inline Lanes And(Lanes a, Lanes b) { return _mm_and_si128(a, b); }
inline Lanes Add16(Lanes a, Lanes b) { return _mm_add_epi16(a, b); }
template <int kBits> Lanes ShiftRight16(Lanes v) { return _mm_srli_epi16(v, kBits); }
#elif defined(QBS_KERNEL_NEON)
using Lanes = uint16x8_t;
inline Lanes Load(const void* p) { return vreinterpretq_u16_u8(vld1q_u8(static_cast<const uint8_t*>(p))); }
inline void Store(void* p, Lanes v) { vst1q_u8(static_cast<uint8_t*>(p), vreinterpretq_u8_u16(v)); }
inline Lanes Splat16(uint16_t v) { return vdupq_n_u16(v); }
inline Lanes And(Lanes a, Lanes b) { return vandq_u16(a, b); }
inline Lanes Add16(Lanes a, Lanes b) { return vaddq_u16(a, b); }
template <int kBits> Lanes ShiftRight16(Lanes v) { return vshrq_n_u16(v, kBits); }
#else
using Lanes = uint64_t;
inline Lanes Load(const void* p) {
    Lanes v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(void* p, Lanes v) { memcpy(p, &v, sizeof v); }
inline Lanes Splat16(uint16_t v) { return v * uint64_t{0x0001000100010001u}; }
inline Lanes And(Lanes a, Lanes b) { return a & b; }
inline Lanes Add16(Lanes a, Lanes b) { return a + b; }
// Each lane's bits shifted down, none from the lane above.
template <int kBits> Lanes ShiftRight16(Lanes v) { return v >> kBits & Splat16(0xFFFFu >> kBits); }
#endif

constexpr uint32_t kLaneBytes = sizeof(Lanes);
constexpr uint32_t kLanePixels = kLaneBytes / 4;

}  // namespace QBS_KERNEL_LEVEL
}  // namespace qbs

#endif

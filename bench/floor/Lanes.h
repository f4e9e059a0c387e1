// The widest integer vector of the level, with the few operations the floors share at either
// width: 256 bits under AVX2, 128 under SSSE3. Code written with these runs at both.
#ifndef QBS_BENCH_FLOOR_LANES_H
#define QBS_BENCH_FLOOR_LANES_H

#include <stdint.h>

#include "floor/Level.h"

#if defined(QBS_FLOOR_SSE)

namespace qbs_floor {
namespace QBS_FLOOR_LEVEL {

#if defined(QBS_FLOOR_AVX2)
using Lanes = __m256i;
// RGBA words to a vector: 256 / 32 = 8. A loop over pixels steps by this and must finish a shorter
// rest another way.
constexpr uint32_t kLanePixels = 8;
// Takes any alignment, but reads all 32 bytes, so that many must be readable at p.
inline Lanes Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store(void* p, Lanes v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
inline Lanes Zero() { return _mm256_setzero_si256(); }
inline Lanes Splat16(int16_t v) { return _mm256_set1_epi16(v); }
// The cast only satisfies the intrinsic's signed parameter; the bits stay, so 0xFF000000 fills
// each lane unchanged.
inline Lanes Splat32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
inline Lanes Splat64(uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
inline Lanes And(Lanes a, Lanes b) { return _mm256_and_si256(a, b); }
// Each lane wraps by itself: 0xFFFF + 1 gives 0 with no carry into the next, so a running sum must
// be widened before it can pass 0xFFFF.
inline Lanes Add16(Lanes a, Lanes b) { return _mm256_add_epi16(a, b); }
inline Lanes Add32(Lanes a, Lanes b) { return _mm256_add_epi32(a, b); }
// The count is a template argument because the intrinsic wants a constant. Zeros come in from the
// left: 0xAB12 shifted by 8 gives 0x00AB.
template <int kBits> Lanes ShiftRight16(Lanes v) { return _mm256_srli_epi16(v, kBits); }
template <int kBits> Lanes ShiftRight32(Lanes v) { return _mm256_srli_epi32(v, kBits); }
#else
using Lanes = __m128i;
// The names and signatures below match the 256-bit ones, so an operation added to one side is
// needed on the other.
constexpr uint32_t kLanePixels = 4;
inline Lanes Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, Lanes v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline Lanes Zero() { return _mm_setzero_si128(); }
inline Lanes Splat16(int16_t v) { return _mm_set1_epi16(v); }
inline Lanes Splat32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
inline Lanes Splat64(uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); }
inline Lanes And(Lanes a, Lanes b) { return _mm_and_si128(a, b); }
inline Lanes Add16(Lanes a, Lanes b) { return _mm_add_epi16(a, b); }
inline Lanes Add32(Lanes a, Lanes b) { return _mm_add_epi32(a, b); }
template <int kBits> Lanes ShiftRight16(Lanes v) { return _mm_srli_epi16(v, kBits); }
template <int kBits> Lanes ShiftRight32(Lanes v) { return _mm_srli_epi32(v, kBits); }
#endif

}  // namespace QBS_FLOOR_LEVEL
}  // namespace qbs_floor

#endif
#endif

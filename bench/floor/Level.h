// The floors' pixel code is compiled once for each instruction set the decoder may use
// (bench/CMakeLists.txt): portable, and SSSE3 and AVX2 on x86-64. Each build defines
// QBS_FLOOR_LEVEL, the namespace its code lives in, so that an inline function compiled for AVX2
// can never be the one the linker keeps for a build that runs without it; for the same reason the
// level sources use C headers and no templates of the standard library.
#ifndef QBS_BENCH_FLOOR_LEVEL_H
#define QBS_BENCH_FLOOR_LEVEL_H

#if !defined(QBS_FLOOR_LEVEL)
#error "a floor level source is built once per instruction set: see bench/CMakeLists.txt"
#endif

// An RGBA word is R, G, B, A in memory order, which the floors write as one 32-bit store.
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the floors build RGBA words for a little-endian processor"
#endif

#if defined(QBS_FLOOR_AVX2)
#include <immintrin.h>
#define QBS_FLOOR_SSE 1  // the 128-bit paths too, for what is narrower than 8 pixels
#elif defined(QBS_FLOOR_SSSE3)
#include <tmmintrin.h>
#define QBS_FLOOR_SSE 1
#endif

#endif

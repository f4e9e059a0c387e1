// A kernel source is compiled once for each SIMD level the target can have (src/CMakeLists.txt,
// qbs_kernel_level), with QBS_KERNEL_LEVEL the namespace of that build and QBS_KERNEL_<LEVEL> its
// level. Every build of a source has its own namespace, so that an inline function compiled for
// AVX2 can never be the one the linker keeps for a build that runs without it; for the same reason
// the kernels use no inline function or template of the standard library (C headers, and of the
// core's only src/decode/Kernels.h, which declares types).
#ifndef QBS_KERNEL_LEVEL_H
#define QBS_KERNEL_LEVEL_H

#if !defined(QBS_KERNEL_LEVEL)
#error "a kernel source is built once per SIMD level: see src/CMakeLists.txt"
#endif

// The kernels take RGBA pixels as 32-bit words, R in the lowest byte: every target is little-endian.
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the kernels read RGBA words of a little-endian processor"
#endif

// Each x86 level has the instruction sets of the ones below it.
#if defined(QBS_KERNEL_AVX512)
#define QBS_KERNEL_AVX2 1
#endif
#if defined(QBS_KERNEL_AVX2)
#define QBS_KERNEL_SSSE3 1
#endif
#if defined(QBS_KERNEL_SSSE3)
#define QBS_KERNEL_SSE2 1
#endif

// WebAssembly has one vector width and no processor to ask at run time: its one level, the portable
// one, may use its 128-bit SIMD (QBS_KERNEL_WASM_SIMD, src/CMakeLists.txt) where the compiler's own
// vectorising falls short, as with byte shuffles.
#if defined(QBS_KERNEL_SSE2)
#include <immintrin.h>
#elif defined(QBS_KERNEL_NEON)
#include <arm_neon.h>
#elif defined(QBS_KERNEL_WASM_SIMD)
#include <wasm_simd128.h>
#endif

#endif

// XXH3-128's update and digest, built with the level's widest vector code of XXH3 (the scalar
// code in the portable build; WebAssembly's has SSE2's, through emscripten's header over its
// SIMD): each gives the same hash, from the same state.
#include <stddef.h>
#include <stdint.h>

#include "decode/kernels/KernelLevel.h"

#if defined(QBS_KERNEL_AVX512)
#define XXH_VECTOR XXH_AVX512
#elif defined(QBS_KERNEL_AVX2)
#define XXH_VECTOR XXH_AVX2
#elif defined(QBS_KERNEL_SSE2)
#define XXH_VECTOR XXH_SSE2
#elif defined(QBS_KERNEL_NEON)
#define XXH_VECTOR XXH_NEON
#elif defined(QBS_KERNEL_WASM_SIMD)
#define XXH_VECTOR XXH_SSE2  // emscripten's SSE2, in WebAssembly's SIMD
#else
#define XXH_VECTOR XXH_SCALAR
#endif
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace qbs {
namespace QBS_KERNEL_LEVEL {

void UpdateHash(void* state, const void* bytes, size_t length) {
    (void)XXH3_128bits_update(static_cast<XXH3_state_t*>(state), bytes, length);
}

void DigestHash(const void* state, uint64_t* high, uint64_t* low) {
    const XXH128_hash_t hash = XXH3_128bits_digest(static_cast<const XXH3_state_t*>(state));
    *high = hash.high64;
    *low = hash.low64;
}

}  // namespace QBS_KERNEL_LEVEL
}  // namespace qbs

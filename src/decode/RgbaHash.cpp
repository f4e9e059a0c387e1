/*
 * Runs the streaming 128-bit XXH3 over bytes added in order, with its state kept inside the
 * object; where built in and supported by the processor, an AVX2 routine does the updates on that
 * same state.
 */
#include "decode/RgbaHash.h"

#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace qbs {

#if defined(QBS_XXH3_AVX2)
void UpdateXxh3WithAvx2(void* state, const void* bytes, std::size_t length);
#endif

namespace {

XXH3_state_t* StateOf(unsigned char* storage) { return reinterpret_cast<XXH3_state_t*>(storage); }

}  // namespace

RgbaHash::RgbaHash() {
#if defined(QBS_XXH3_AVX2)
    avx2_ = __builtin_cpu_supports("avx2");
#endif
    static_assert(sizeof(XXH3_state_t) <= sizeof state_, "the XXH3 state does not fit");
    static_assert(alignof(XXH3_state_t) <= 64, "the XXH3 state needs more alignment");
    XXH3_state_t* state = new (state_) XXH3_state_t;
    // Must come before the first reset of a state that XXH3_createState did not make.
    XXH3_INITSTATE(state);
    (void)XXH3_128bits_reset(state);
}

void RgbaHash::Add(const void* bytes, std::size_t length) {
#if defined(QBS_XXH3_AVX2)
    if (avx2_) {
        UpdateXxh3WithAvx2(state_, bytes, length);
        return;
    }
#endif
    (void)XXH3_128bits_update(StateOf(state_), bytes, length);
}

void RgbaHash::Digest(uint64_t* high, uint64_t* low) {
    // Leaves the state as it was, so more bytes could follow.
    const XXH128_hash_t hash = XXH3_128bits_digest(StateOf(state_));
    *high = hash.high64;
    *low = hash.low64;
}

}  // namespace qbs

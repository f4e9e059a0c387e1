/*
 * Runs XXH3-128 through an update function picked from what the processor reports. The constructor
 * builds the state inside the object's own bytes and resets it, Add then calls the picked function
 * on it, and Digest reads the result. The separately built updates work on that same state, so
 * they need the same xxhash state layout.
 */
#include "floor/FloorHash.h"

#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace qbs_floor {

#if defined(QBS_FLOOR_X86_64)
void UpdateWithAvx2(void* state, const void* bytes, std::size_t length);
void UpdateWithAvx512(void* state, const void* bytes, std::size_t length);
#endif

namespace {

void UpdateWithBaseline(void* state, const void* bytes, std::size_t length) {
    (void)XXH3_128bits_update(static_cast<XXH3_state_t*>(state), bytes, length);
}

using Update = void (*)(void*, const void*, std::size_t);

Update Pick(const char** name) {
#if defined(QBS_FLOOR_X86_64)
    // Asked first, because processors with AVX-512 report AVX2 as well.
    if (__builtin_cpu_supports("avx512f")) {
        *name = "avx512";
        return UpdateWithAvx512;
    }
    if (__builtin_cpu_supports("avx2")) {
        *name = "avx2";
        return UpdateWithAvx2;
    }
#endif
    *name = "baseline";
    return UpdateWithBaseline;
}

}  // namespace

FloorHash::FloorHash() {
    static_assert(sizeof(XXH3_state_t) <= sizeof state_, "the XXH3 state does not fit");
    static_assert(alignof(XXH3_state_t) <= 64, "the XXH3 state needs more alignment");
    const char* name = nullptr;
    update_ = Pick(&name);
    XXH3_state_t* state = new (state_) XXH3_state_t;
    // The placement new leaves the state's fields unset, so this comes before the reset.
    XXH3_INITSTATE(state);
    (void)XXH3_128bits_reset(state);
}

// Digesting does not change the state, so more bytes may be added afterwards.
void FloorHash::Digest(uint64_t* high, uint64_t* low) {
    const XXH128_hash_t hash = XXH3_128bits_digest(reinterpret_cast<XXH3_state_t*>(state_));
    *high = hash.high64;
    *low = hash.low64;
}

const char* FloorHash::Chosen() {
    const char* name = nullptr;
    (void)Pick(&name);
    return name;
}

}  // namespace qbs_floor

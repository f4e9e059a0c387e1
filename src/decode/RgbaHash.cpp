#include "decode/RgbaHash.h"

#include <new>

#include "decode/Kernels.h"

// Only the state's type and its reset, which no SIMD level changes; the update and the digest are
// the kernels' (src/decode/kernels/HashKernels.cpp).
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace qbs {

RgbaHash::RgbaHash() : kernels_(&ActiveKernels()) {
    static_assert(sizeof(XXH3_state_t) <= sizeof state_, "the XXH3 state does not fit");
    static_assert(alignof(XXH3_state_t) <= 64, "the XXH3 state needs more alignment");
    XXH3_state_t* state = new (state_) XXH3_state_t;
    XXH3_INITSTATE(state);
    (void)XXH3_128bits_reset(state);
}

void RgbaHash::Add(const void* bytes, std::size_t length) { kernels_->updateHash(state_, bytes, length); }

void RgbaHash::Digest(uint64_t* high, uint64_t* low) { kernels_->digestHash(state_, high, low); }

}  // namespace qbs

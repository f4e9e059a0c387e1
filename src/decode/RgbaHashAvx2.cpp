// XXH3's update built for AVX2: the same hash as the SSE2 build of RgbaHash.cpp, about twice as
// fast over a large picture. Compiled with -mavx2 alone (see src/CMakeLists.txt) and called only
// where the processor reports AVX2. Only C headers here, so that no inline C++ function compiled
// for AVX2 can be the one the linker keeps for the rest of the program.
#include <stddef.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace qbs {

void UpdateXxh3WithAvx2(void* state, const void* bytes, size_t length) {
    (void)XXH3_128bits_update(static_cast<XXH3_state_t*>(state), bytes, length);
}

}  // namespace qbs

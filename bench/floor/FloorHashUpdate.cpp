// XXH3's update compiled for one wider instruction set: bench/CMakeLists.txt builds this file
// twice, as UpdateWithAvx2 with -mavx2 and as UpdateWithAvx512 with -mavx512f, and FloorHash calls
// each only where the processor has it. C headers alone, so that no inline C++ function built for
// the wider set can be the one the linker keeps for the rest of the program.
#include <stddef.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace qbs_floor {

void QBS_FLOOR_HASH_UPDATE(void* state, const void* bytes, size_t length) {
    (void)XXH3_128bits_update(static_cast<XXH3_state_t*>(state), bytes, length);
}

}  // namespace qbs_floor

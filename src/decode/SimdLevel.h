// Which instruction sets the decoder's kernels run with. The build holds the kernels of every level
// its target can have (src/CMakeLists.txt; none but the portable one with -DQBS_SIMD=OFF), and the
// widest one the processor runs is chosen when the library is first used. The environment variable
// QBS_SIMD_LEVEL forces a narrower one (portable, sse2, ssse3, avx2, avx512 or neon), to test each
// level or to tell a fault of one apart; every level gives the same bytes.
#ifndef QBS_SIMD_LEVEL_H
#define QBS_SIMD_LEVEL_H

#include <cstdint>

namespace qbs {

// Narrowest first: on x86, each level's instruction sets include those of the levels before it.
enum class SimdLevel : uint8_t {
    kPortable,  // plain C++, every target
    kSse2,      // x86
    kSsse3,     // x86: byte shuffles
    kAvx2,      // x86 outside Windows
    kAvx512,    // x86 outside Windows: AVX-512 F, BW and VL
    kNeon,      // 64-bit ARM
};

constexpr uint32_t kSimdLevels = 6;

// "portable", "sse2", "ssse3", "avx2", "avx512", "neon".
const char* SimdLevelName(SimdLevel level);
// False for a name that is none of those.
bool ParseSimdLevel(const char* name, SimdLevel* level);

// Whether this build has the level's kernels and this processor runs them.
bool SimdLevelRuns(SimdLevel level);
// The widest level that runs here.
SimdLevel WidestSimdLevel();

// The level asked for by a forced name (null: none) where it runs; where it does not, the widest
// level narrower than it that runs, so that a forced level never needs an instruction the
// processor lacks; an unknown name forces nothing.
SimdLevel ChooseSimdLevel(const char* forced);

// ChooseSimdLevel of QBS_SIMD_LEVEL, read once, when the library first needs a kernel.
SimdLevel ActiveSimdLevel();

}  // namespace qbs

#endif

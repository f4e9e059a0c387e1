#include "decode/SimdLevel.h"

#include <cstdlib>
#include <cstring>

namespace qbs {

namespace {

constexpr const char* kNames[kSimdLevels] = {"portable", "sse2", "ssse3", "avx2", "avx512", "neon"};

// Whether the build holds the level's kernels (src/CMakeLists.txt says which it builds).
bool Built(SimdLevel level) {
    switch (level) {
        case SimdLevel::kPortable: return true;
#if defined(QBS_KERNELS_SSE2)
        case SimdLevel::kSse2: return true;
#endif
#if defined(QBS_KERNELS_SSSE3)
        case SimdLevel::kSsse3: return true;
#endif
#if defined(QBS_KERNELS_AVX2)
        case SimdLevel::kAvx2: return true;
#endif
#if defined(QBS_KERNELS_AVX512)
        case SimdLevel::kAvx512: return true;
#endif
#if defined(QBS_KERNELS_NEON)
        case SimdLevel::kNeon: return true;
#endif
        default: return false;
    }
}

// Whether the processor runs the level; asked only of a level that is built. GCC's and Clang's
// checks of AVX and AVX-512 include that the system saves their registers.
bool ProcessorRuns(SimdLevel level) {
#if defined(QBS_KERNELS_SSSE3)
    // Needed where this runs before the C runtime's constructors have (a constructor of the caller's).
    __builtin_cpu_init();
#endif
    switch (level) {
#if defined(QBS_KERNELS_SSSE3)
        case SimdLevel::kSsse3: return __builtin_cpu_supports("ssse3");
#endif
#if defined(QBS_KERNELS_AVX2)
        // The AVX2 kernels also count bits with POPCNT, which every processor with AVX2 has.
        case SimdLevel::kAvx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif
#if defined(QBS_KERNELS_AVX512)
        case SimdLevel::kAvx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("popcnt");
#endif
        // The portable level, SSE2 where it is the build's baseline, NEON on 64-bit ARM.
        default: return true;
    }
}

// The next level down of the same processor family.
SimdLevel Narrower(SimdLevel level) {
    switch (level) {
        case SimdLevel::kSsse3: return SimdLevel::kSse2;
        case SimdLevel::kAvx2: return SimdLevel::kSsse3;
        case SimdLevel::kAvx512: return SimdLevel::kAvx2;
        default: return SimdLevel::kPortable;
    }
}

// The level itself where it runs, else the widest narrower one that does.
SimdLevel RunningFrom(SimdLevel level) {
    while (!(Built(level) && ProcessorRuns(level))) level = Narrower(level);
    return level;
}

}  // namespace

const char* SimdLevelName(SimdLevel level) { return kNames[static_cast<uint32_t>(level)]; }

bool ParseSimdLevel(const char* name, SimdLevel* level) {
    for (uint32_t i = 0; i < kSimdLevels && name != nullptr; ++i) {
        if (std::strcmp(name, kNames[i]) == 0) {
            *level = static_cast<SimdLevel>(i);
            return true;
        }
    }
    return false;
}

bool SimdLevelRuns(SimdLevel level) { return Built(level) && ProcessorRuns(level); }

SimdLevel WidestSimdLevel() {
    const SimdLevel neon = RunningFrom(SimdLevel::kNeon);
    return neon != SimdLevel::kPortable ? neon : RunningFrom(SimdLevel::kAvx512);
}

SimdLevel ChooseSimdLevel(const char* forced) {
    SimdLevel level = SimdLevel::kPortable;
    return ParseSimdLevel(forced, &level) ? RunningFrom(level) : WidestSimdLevel();
}

SimdLevel ActiveSimdLevel() {
    // Read once: a kernel must not change between the pieces of one picture, and the environment
    // is not read again on every decoding.
    static const SimdLevel level = ChooseSimdLevel(std::getenv("QBS_SIMD_LEVEL"));
    return level;
}

}  // namespace qbs

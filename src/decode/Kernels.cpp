/*
 * Ties each SIMD level's separately built kernels to one constant table of function pointers and
 * picks the table to use. KernelsOf maps a level to its table, and ActiveKernels does so once for
 * the active level, so that callers such as PictureTally hold a reference and call through it. The
 * tables have static storage, so these references stay valid while the program runs.
 */
#include "decode/Kernels.h"

namespace qbs {

// Each level's build of the kernel sources defines these in a namespace of the level's name.
#define QBS_KERNEL_ENTRIES(level, enumerator)                                                   \
    namespace level {                                                                           \
    AddSumsKernel AddSums;                                                                      \
    CountOnesKernel CountOnes;                                                                  \
    UpdateHashKernel UpdateHash;                                                                \
    DigestHashKernel DigestHash;                                                                \
    ExpandNibblesKernel ExpandNibbles;                                                          \
    ExpandBgrKernel ExpandBgr;                                                                  \
    ExpandBgrKernel ExpandBgrGroups;                                                            \
    ShuffleWordsKernel ShuffleWords;                                                            \
    ScaleMasked16Kernel ScaleMasked16;                                                          \
    constexpr Kernels kKernels{SimdLevel::enumerator, AddSums,      CountOnes,                 \
                               UpdateHash,            DigestHash,   ExpandNibbles,             \
                               ExpandBgr,             ExpandBgrGroups, ShuffleWords,           \
                               ScaleMasked16};                                                  \
    }

// The portable table is built unconditionally, because KernelsOf falls back on it; each other
// level needs its macro defined here and its kernels linked in.
QBS_KERNEL_ENTRIES(portable, kPortable)
#if defined(QBS_KERNELS_SSE2)
QBS_KERNEL_ENTRIES(sse2, kSse2)
#endif
#if defined(QBS_KERNELS_SSSE3)
QBS_KERNEL_ENTRIES(ssse3, kSsse3)
#endif
#if defined(QBS_KERNELS_AVX2)
QBS_KERNEL_ENTRIES(avx2, kAvx2)
#endif
#if defined(QBS_KERNELS_AVX512)
QBS_KERNEL_ENTRIES(avx512, kAvx512)
#endif
#if defined(QBS_KERNELS_NEON)
QBS_KERNEL_ENTRIES(neon, kNeon)
#endif

const Kernels& KernelsOf(SimdLevel level) {
    // This test comes first, since a level may be compiled in and still not run on this processor.
    if (!SimdLevelRuns(level)) return portable::kKernels;
    switch (level) {
#if defined(QBS_KERNELS_SSE2)
        case SimdLevel::kSse2: return sse2::kKernels;
#endif
#if defined(QBS_KERNELS_SSSE3)
        case SimdLevel::kSsse3: return ssse3::kKernels;
#endif
#if defined(QBS_KERNELS_AVX2)
        case SimdLevel::kAvx2: return avx2::kKernels;
#endif
#if defined(QBS_KERNELS_AVX512)
        case SimdLevel::kAvx512: return avx512::kKernels;
#endif
#if defined(QBS_KERNELS_NEON)
        case SimdLevel::kNeon: return neon::kKernels;
#endif
        // Takes kPortable itself and any level whose macro is not defined in this build.
        default: return portable::kKernels;
    }
}

const Kernels& ActiveKernels() {
    // Initialized on the first call, safely even if threads race to it; later calls return the
    // same table without asking for the level again.
    static const Kernels& kernels = KernelsOf(ActiveSimdLevel());
    return kernels;
}

}  // namespace qbs

// The choice of SIMD level: its names, what a forced level becomes on this processor, and that the
// level forced through QBS_SIMD_LEVEL is the one the decoder runs (CTest runs the decoder's tests
// once per level with it set; see tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>

#include "decode/Kernels.h"
#include "decode/SimdLevel.h"

namespace {

using qbs::SimdLevel;

TEST(SimdLevel, EveryNameReadsBackAndNoOtherDoes) {
    for (uint32_t i = 0; i < qbs::kSimdLevels; ++i) {
        const auto level = static_cast<SimdLevel>(i);
        SimdLevel read = SimdLevel::kPortable;
        ASSERT_TRUE(qbs::ParseSimdLevel(qbs::SimdLevelName(level), &read)) << i;
        EXPECT_EQ(read, level);
    }
    SimdLevel unchanged = SimdLevel::kSse2;
    for (const char* name : {"", "AVX2", "avx2 ", "avx", "sse4", "off"}) {
        EXPECT_FALSE(qbs::ParseSimdLevel(name, &unchanged)) << name;
    }
    EXPECT_FALSE(qbs::ParseSimdLevel(nullptr, &unchanged));
    EXPECT_EQ(unchanged, SimdLevel::kSse2);
}

// A level the processor lacks must never run: it becomes the widest narrower one that runs.
TEST(SimdLevel, AForcedLevelIsItselfWhereItRunsAndNarrowerElsewhere) {
    for (uint32_t i = 0; i < qbs::kSimdLevels; ++i) {
        const auto level = static_cast<SimdLevel>(i);
        const SimdLevel chosen = qbs::ChooseSimdLevel(qbs::SimdLevelName(level));
        EXPECT_TRUE(qbs::SimdLevelRuns(chosen)) << qbs::SimdLevelName(level);
        if (qbs::SimdLevelRuns(level)) {
            EXPECT_EQ(chosen, level);
        } else if (level != SimdLevel::kNeon && chosen != SimdLevel::kNeon) {
            EXPECT_LT(static_cast<int>(chosen), static_cast<int>(level));
        }
    }
    EXPECT_EQ(qbs::ChooseSimdLevel("portable"), SimdLevel::kPortable);
    EXPECT_TRUE(qbs::SimdLevelRuns(SimdLevel::kPortable));
}

TEST(SimdLevel, NoNameOrAnUnknownOneForcesNothing) {
    const SimdLevel widest = qbs::WidestSimdLevel();
    EXPECT_TRUE(qbs::SimdLevelRuns(widest));
    EXPECT_EQ(qbs::ChooseSimdLevel(nullptr), widest);
    EXPECT_EQ(qbs::ChooseSimdLevel("fastest"), widest);
    for (uint32_t i = 0; i < qbs::kSimdLevels; ++i) {
        const auto level = static_cast<SimdLevel>(i);
        if (qbs::SimdLevelRuns(level) && level != SimdLevel::kNeon && widest != SimdLevel::kNeon) {
            EXPECT_LE(static_cast<int>(level), static_cast<int>(widest));
        }
    }
}

TEST(SimdLevel, TheForcedLevelIsTheOneTheDecoderRuns) {
    const char* forced = std::getenv("QBS_SIMD_LEVEL");
    if (forced == nullptr) GTEST_SKIP() << "QBS_SIMD_LEVEL is not set";
    SimdLevel level = SimdLevel::kPortable;
    ASSERT_TRUE(qbs::ParseSimdLevel(forced, &level)) << forced;
    if (!qbs::SimdLevelRuns(level)) GTEST_SKIP() << forced << " does not run here";
    EXPECT_EQ(qbs::ActiveSimdLevel(), level);
    EXPECT_EQ(qbs::ActiveKernels().level, level);
}

}  // namespace

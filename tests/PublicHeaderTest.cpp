// The public header compiles as C (PublicHeaderC.c) and as C++, and both name one function.
#include "QuorlinBMPStats.h"

#include <gtest/gtest.h>

#include <type_traits>

extern "C" int32_t (*QbsEntryFromC(void))(const char16_t*, const char16_t*);

TEST(PublicHeader, DeclaresOneCFunctionForCAndCpp) {
    static_assert(std::is_same_v<decltype(&BMPReport), int32_t (*)(const char16_t*, const char16_t*)>);
    EXPECT_EQ(QbsEntryFromC(), &BMPReport);
}

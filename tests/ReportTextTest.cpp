// The report's own printf-style formatter against the C library's printf: the same characters
// for every conversion the report uses, ties and non-finite values included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "report/ReportText.h"

namespace {

// The formats are the tests' own literals, handed on through the template (which clang cannot
// see when there is no argument to check them against).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#endif
template <typename... Arguments>
std::string Formatted(const char* format, Arguments... arguments) {
    qbs::ReportText text;
    text.Print(format, arguments...);
    EXPECT_FALSE(text.failed());
    return std::string(text.data(), text.size());
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

TEST(ReportText, WritesEachConversionAsPrintfDoes) {
    EXPECT_EQ(Formatted("Magic Number:              0x%04X (BM)\n", 0x4D42u),
              "Magic Number:              0x4D42 (BM)\n");
    EXPECT_EQ(Formatted("0x%04X 0x%04X", 0u, 0xFFFFu), "0x0000 0xFFFF");
    EXPECT_EQ(Formatted("#%02X%02X%02X", 0x30u, 0x0u, 0xABu), "#3000AB");
    EXPECT_EQ(Formatted("\\udc%02x \\u%04x", 0xE9u, 0x1Fu), "\\udce9 \\u001f");
    EXPECT_EQ(Formatted("  %3u   |", 5u), "    5   |");
    EXPECT_EQ(Formatted("%3u|%3u", 123u, 1234u), "123|1234");
    EXPECT_EQ(Formatted("%u %u", 0u, 4294967295u), "0 4294967295");
    EXPECT_EQ(Formatted("%d %d %d", 0, -2147483647 - 1, 2147483647), "0 -2147483648 2147483647");
    EXPECT_EQ(Formatted("%zu bytes", std::size_t{14}), "14 bytes");
    EXPECT_EQ(Formatted("%llu %lld", 18446744073709551615ull, -9223372036854775807ll - 1),
              "18446744073709551615 -9223372036854775808");
    EXPECT_EQ(Formatted("File: %s\n", "caf\xE9.bmp"), "File: caf\xE9.bmp\n");
    EXPECT_EQ(Formatted("100%% %s", ""), "100% ");
    EXPECT_EQ(Formatted("no conversion at all"), "no conversion at all");
}

TEST(ReportText, RoundsTheExactValueOfTheDoubleTiesToEven) {
    // 0.125 and 0.375 are exact ties; 2.675 is stored just below its decimal, 0.1 just above.
    EXPECT_EQ(Formatted("%.2f %.2f %.2f %.2f", 0.125, 0.375, 2.675, 0.1), "0.12 0.38 2.67 0.10");
    EXPECT_EQ(Formatted("%.4f %.4f", 0.29899999999999993, 254.99999999999997), "0.2990 255.0000");
    EXPECT_EQ(Formatted("%.2f %.2f", 4194303.0390625, -96.012), "4194303.04 -96.01");
    EXPECT_EQ(Formatted("%.2f %.4f", 0.0, -0.0), "0.00 -0.0000");
    EXPECT_EQ(Formatted("%.4f %.4f %.4f", std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()),
              "inf -inf nan");
    EXPECT_EQ(Formatted("%.2f", 1e300).size(), 304u);
}

// The report's doubles are kilobytes (n / 1024), resolutions times 0.0254, megapixels, ratios and
// averages of a sample; random values of each kind, and of any kind, print alike.
TEST(ReportText, MatchesTheCLibraryOnManyDoubles) {
    std::mt19937_64 random(20261221);
    std::uniform_int_distribution<uint32_t> any32;
    std::uniform_int_distribution<uint64_t> any64;
    for (int i = 0; i < 200000; ++i) {
        double value;
        switch (i % 5) {
            case 0: value = static_cast<double>(any32(random)) * 0.0009765625; break;
            case 1: value = static_cast<double>(static_cast<int32_t>(any32(random))) * 0.0254; break;
            case 2: value = static_cast<double>(any32(random)) * 1e-6; break;
            case 3: value = (1.0 / static_cast<double>(any32(random) % 10000 + 1)) *
                            static_cast<double>(any32(random) % 2550001); break;
            default: {
                const uint64_t bits = any64(random);
                std::memcpy(&value, &bits, sizeof value);
                // The report prints no NaN with its sign bit set, whose spelling C libraries
                // disagree on, and no huge value.
                if (std::isnan(value)) value = 0.5;
                if (!std::isfinite(value) || std::fabs(value) > 1e30) value = std::ldexp(value, -1000);
                break;
            }
        }
        for (const char* format : {"%.2f", "%.4f"}) {
            char expected[400];
            std::snprintf(expected, sizeof expected, format, value);
            ASSERT_EQ(Formatted(format, value), expected) << format << " of " << value;
        }
    }
}

TEST(ReportText, GrowsPastItsInlineRoomForALongPath) {
    const std::string path(20000, 'p');
    qbs::ReportText text;
    text.Print("File: %s\n", path.c_str());
    text.Print("Pixel Data Offset:         %u bytes\n", 54u);
    EXPECT_EQ(std::string(text.data(), text.size()),
              "File: " + path + "\nPixel Data Offset:         54 bytes\n");
}

}  // namespace

// File names as bytes: bmpreport hands a name that is not UTF-8 to the library as surrogate
// escapes, and the library's conversion gives back the very bytes, so every name can be opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/Utf8.h"
#include "entry/NarrowPath.h"

namespace {

// Sends file names through DecodeFileName, from bytes to UTF-16, and back through Narrow, checking
// each direction and the round trip. Valid UTF-8 becomes its code points, while each byte outside
// a valid sequence becomes one unit as built by Escaped. The way back is checked only off Windows.
// Narrow copies the buffer that ConvertToNarrowPath returns and then frees it; a null result reads
// as "(null)", so it fails a comparison instead of crashing.
std::string Narrow(const std::u16string& wide) {
    char* narrow = qbs::ConvertToNarrowPath(wide.c_str());
    std::string text = narrow != nullptr ? narrow : "(null)";
    std::free(narrow);
    return text;
}

// Byte 0xE9 gives U+DCE9. Bytes 0x80 to 0xFF land on U+DC80 to U+DCFF, low surrogates that valid
// UTF-8 never decodes to.
std::u16string Escaped(unsigned byte) { return std::u16string(1, static_cast<char16_t>(0xDC00 + byte)); }

// Between ASCII letters no high byte is valid: a continuation byte has no lead before it, and a
// lead byte is followed by 'z', which continues nothing.
TEST(FileNameBytes, EveryHighByteAloneIsEscapedAndComesBack) {
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string name = std::string("a") + static_cast<char>(byte) + "z.bmp";
        EXPECT_EQ(qbs::DecodeFileName(name), u"a" + Escaped(byte) + u"z.bmp") << byte;
#if !defined(_WIN32)
        EXPECT_EQ(Narrow(qbs::DecodeFileName(name)), name) << byte;
#endif
    }
}

struct Sequence {
    const char* name;
    std::string bytes;
    std::u16string decoded;
};

void PrintTo(const Sequence& s, std::ostream* out) { *out << s.name; }

class FileNameSequences : public testing::TestWithParam<Sequence> {};

// Narrow starts from the table's decoded column, not from DecodeFileName's result, so matching
// mistakes in the two directions cannot cancel out.
TEST_P(FileNameSequences, DecodeAsUtf8OrEscapeEachByte) {
    EXPECT_EQ(qbs::DecodeFileName(GetParam().bytes), GetParam().decoded);
#if !defined(_WIN32)
    EXPECT_EQ(Narrow(GetParam().decoded), GetParam().bytes);
#endif
}

// A broken sequence is escaped byte by byte, and decoding resumes at the next possible lead. In E2
// 82 C3 A9, C3 cannot continue E2 82, so those two become U+DCE2 and U+DC82, and C3 A9 still
// decodes to U+00E9.
const Sequence kSequences[] = {
    {"Latin1Name", "caf\xE9.bmp", u"caf" + Escaped(0xE9) + u".bmp"},
    {"Utf8Name", "caf\xC3\xA9.bmp", u"caf\u00E9.bmp"},
    {"ReplacementCharacterItself", "\xEF\xBF\xBD", u"\uFFFD"},
    {"FirstAndLastOfEachLength", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80",
     u"\u007F\u0080\u07FF\u0800\uFFFF\U00010000"},
    {"LastCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"AroundTheSurrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
    {"OverlongC0", "\xC0\x80", Escaped(0xC0) + Escaped(0x80)},
    {"OverlongC1", "\xC1\xBF", Escaped(0xC1) + Escaped(0xBF)},
    {"OverlongThreeBytes", "\xE0\x9F\xBF", Escaped(0xE0) + Escaped(0x9F) + Escaped(0xBF)},
    {"OverlongFourBytes", "\xF0\x8F\xBF\xBF",
     Escaped(0xF0) + Escaped(0x8F) + Escaped(0xBF) + Escaped(0xBF)},
    {"EncodedHighSurrogate", "\xED\xA0\x80", Escaped(0xED) + Escaped(0xA0) + Escaped(0x80)},
    {"EncodedLowSurrogate", "\xED\xB2\x80", Escaped(0xED) + Escaped(0xB2) + Escaped(0x80)},
    {"PastTheLastCodePoint", "\xF4\x90\x80\x80",
     Escaped(0xF4) + Escaped(0x90) + Escaped(0x80) + Escaped(0x80)},
    {"LeadF5", "\xF5\x80\x80\x80", Escaped(0xF5) + Escaped(0x80) + Escaped(0x80) + Escaped(0x80)},
    {"CutShortBeforeAValidOne", "\xE2\x82\xC3\xA9", Escaped(0xE2) + Escaped(0x82) + u"\u00E9"},
    {"CutShortAtTheEnd", "a\xF0\x9F\x98", u"a" + Escaped(0xF0) + Escaped(0x9F) + Escaped(0x98)},
    {"StrayContinuationBetweenValidOnes", "\xC3\xA9\x80\xC3\xA9", u"\u00E9" + Escaped(0x80) + u"\u00E9"},
};

INSTANTIATE_TEST_SUITE_P(Table, FileNameSequences, testing::ValuesIn(kSequences),
                         [](const testing::TestParamInfo<Sequence>& info) { return info.param.name; });

#if !defined(_WIN32)
TEST(FileNameBytes, EveryTwoByteNameComesBackUnchanged) {
    // Both loops start at 1 because a zero byte would end the string that Narrow passes as
    // c_str().
    for (unsigned first = 1; first <= 0xFF; ++first) {
        for (unsigned second = 1; second <= 0xFF; ++second) {
            const std::string name = {static_cast<char>(first), static_cast<char>(second)};
            ASSERT_EQ(Narrow(qbs::DecodeFileName(name)), name) << first << " " << second;
        }
    }
}

TEST(FileNameBytes, OtherLoneSurrogatesBecomeTheReplacementCharacter) {
    // Only U+DC80..U+DCFF stand for bytes; a byte below 0x80 is always valid UTF-8 on its own.
    EXPECT_EQ(Narrow(u"\xD800"), "\xEF\xBF\xBD");
    // The literal is split because 'a' is a hex digit and would otherwise join the \xDBFF escape.
    EXPECT_EQ(Narrow(u"\xDBFF" u"a"), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(Narrow(u"\xDC41"), "\xEF\xBF\xBD");
    // U+DC7F and U+DD00 sit just outside the two ends of the escape range.
    EXPECT_EQ(Narrow(u"\xDC7F"), "\xEF\xBF\xBD");
    EXPECT_EQ(Narrow(u"\xDD00"), "\xEF\xBF\xBD");
    EXPECT_EQ(Narrow(u"\xDFFF"), "\xEF\xBF\xBD");
}
#endif

}  // namespace

// The JSON writer alone: strings that any file name may hold, numbers that read back exactly, and
// the commas of nested members.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "render/JsonWriter.h"

namespace {

// Values are written through a JsonWriter into a ReportText, and the text gathered there is
// compared byte for byte with the expected JSON. One helper takes a captureless lambda that makes
// a whole sequence of writer calls, the other writes a single string, and the test of doubles does
// the same steps inline. Each case gets a new text and writer, so no comma or nesting state
// carries over to the next.
std::string Json(void (*write)(qbs::JsonWriter&)) {
    qbs::ReportText text;
    qbs::JsonWriter json(text);
    write(json);
    return std::string(text.data(), text.size());
}

std::string JsonString(const std::string& bytes) {
    qbs::ReportText text;
    qbs::JsonWriter json(text);
    json.String(bytes);
    return std::string(text.data(), text.size());
}

TEST(JsonWriter, EscapesEveryControlByteAsAUnicodeEscape) {
    static const char kHex[] = "0123456789abcdef";
    for (unsigned byte = 0; byte < 0x20; ++byte) {
        const std::string expected =
            std::string("\"a\\u00") + kHex[byte >> 4] + kHex[byte & 0xF] + "z\"";
        EXPECT_EQ(JsonString(std::string("a") + static_cast<char>(byte) + "z"), expected) << byte;
    }
    // DEL lies above the loop's range but is escaped in the same form.
    EXPECT_EQ(JsonString("\x7f"), "\"\\u007f\"");
}

TEST(JsonWriter, EscapesQuoteBackslashAndBytesThatAreNotUtf8) {
    const struct {
        // A std::string carries its own length, which the case with a zero byte needs: a plain C
        // string would end there.
        std::string bytes;
        std::string json;
    } cases[] = {
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"/ and ~ stay", "\"/ and ~ stay\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},           // well-formed UTF-8 is kept
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // so is a 4-byte sequence
        // Each byte outside a well-formed sequence becomes its surrogate-escaped form.
        {"caf\xe9", "\"caf\\udce9\""},
        {"\xc3", "\"\\udcc3\""},                      // a sequence cut short
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},           // an overlong form
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},  // an encoded surrogate
        {"\xff", "\"\\udcff\""},
        {std::string("\0", 1), "\"\\u0000\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.bytes), c.json) << c.json;
}

TEST(JsonWriter, PutsCommasBetweenMembersOfNestedValues) {
    // The comma before "c" needs the writer to know, after the array has closed, that the outer
    // object already has members.
    EXPECT_EQ(Json([](qbs::JsonWriter& json) {
                  json.Begin('{');
                  json.Key("a"); json.Unsigned(1);
                  json.Key("b"); json.Begin('[');
                  json.Signed(-2); json.Null(); json.Bool(true);
                  json.Begin('{'); json.End('}');
                  json.End(']');
                  json.Key("c"); json.Begin('{'); json.Key("d"); json.Bool(false); json.End('}');
                  json.End('}');
              }),
              "{\"a\":1,\"b\":[-2,null,true,{}],\"c\":{\"d\":false}}");
}

TEST(JsonWriter, WritesDoublesThatReadBackAsFloatingPoint) {
    const struct {
        double value;
        const char* json;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {2.0, "2.0"},
        {0.1, "0.1"},
        {127.5, "127.5"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    // Whole values keep a ".0" so that readers see a floating-point number; infinity and NaN have
    // no JSON number form and become null.
    for (const auto& c : cases) {
        qbs::ReportText text;
        qbs::JsonWriter json(text);
        json.Double(c.value);
        EXPECT_EQ(std::string(text.data(), text.size()), c.json) << c.json;
    }
}

}  // namespace

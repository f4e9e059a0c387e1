/*
 * Writes the JSON values that need more than a plain print: doubles, color codes and strings.
 * String starts with Separate, which settles the comma, while the two Append functions add only
 * their own text, so AppendDouble also serves the CSV cells.
 */
#include "render/JsonWriter.h"

#include <charconv>
#include <cstring>

#include "render/Utf8.h"
#include "report/DoubleChars.h"

namespace qbs {

void AppendDouble(ReportText& out, double value) {
    char digits[32];
    // The last two bytes are held back for the ".0" added below, so 3 becomes 3.0 within the
    // buffer.
    const std::to_chars_result result = ShortestDoubleChars(digits, digits + sizeof digits - 2, value);
    char* end = result.ptr;
    if (std::memchr(digits, '.', static_cast<std::size_t>(end - digits)) == nullptr &&
        std::memchr(digits, 'e', static_cast<std::size_t>(end - digits)) == nullptr) {
        *end++ = '.';
        *end++ = '0';
    }
    out.Append(digits, static_cast<std::size_t>(end - digits));
}

void AppendHexCode(ReportText& out, unsigned red, unsigned green, unsigned blue) {
    out.Print("\"#%02X%02X%02X\"", red, green, blue);
}

void JsonWriter::String(std::string_view text) {
    Separate();
    out_.Append("\"", 1);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        uint32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(bytes + i, text.size() - i, &codePoint);
        if (length == 0) {
            out_.Print("\\udc%02x", unsigned{bytes[i]});
            ++i;
            continue;
        }
        if (codePoint == '"' || codePoint == '\\') {
            const char escaped[2] = {'\\', static_cast<char>(codePoint)};
            out_.Append(escaped, 2);
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            out_.Print("\\u%04x", static_cast<unsigned>(codePoint));
        } else {
            out_.Append(text.data() + i, length);
        }
        i += length;
    }
    out_.Append("\"", 1);
}

}  // namespace qbs

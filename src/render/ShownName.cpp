#include "render/ShownName.h"

#include <cstddef>

namespace qbs {
namespace {

// The length of the UTF-8 sequence at text if it encodes a C1 or bidirectional control, else 0.
std::size_t ControlSequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return 2;  // U+0080-U+009F
    if (byte(0) == 0xE2 && byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) return 3;
    if (byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9) return 3;
    return 0;
}

// Hands the shown form to put(bytes, length) piece by piece; a name also has its ": " escaped.
template <typename Put>
void Escape(std::string_view text, bool name, Put put) {
    static const char kHex[] = "0123456789abcdef";
    const auto escaped = [&](unsigned char byte) {
        const char escape[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        put(escape, sizeof escape);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '\n': put("\\n", 2); continue;
            case '\t': put("\\t", 2); continue;
            case '\r': put("\\r", 2); continue;
#if !defined(_WIN32)
            // On Windows the backslash separates the names of a path and is in none of them;
            // nor is any control character, so a Windows path is always shown as it is.
            case '\\': put("\\\\", 2); continue;
#endif
            default: break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            escaped(byte);
        } else if (const std::size_t length = ControlSequenceAt(text, i)) {
            for (std::size_t k = 0; k < length; ++k) escaped(static_cast<unsigned char>(text[i + k]));
            i += length - 1;
        } else if (name && c == ':' && i + 1 < text.size() && text[i + 1] == ' ') {
            put(":\\x20", 5);
            ++i;
        } else {
            put(&c, 1);
        }
    }
}

std::string Escaped(std::string_view text, bool name) {
    std::string shown;
    shown.reserve(text.size());
    Escape(text, name, [&shown](const char* bytes, std::size_t length) { shown.append(bytes, length); });
    return shown;
}

}  // namespace

std::string OneLineText(std::string_view text) { return Escaped(text, false); }

std::string ShownName(std::string_view path) { return Escaped(path, true); }

void AppendOneLineText(ReportText& out, std::string_view text) {
    Escape(text, false, [&out](const char* bytes, std::size_t length) { out.Append(bytes, length); });
}

void AppendShownName(ReportText& out, std::string_view path) {
    Escape(path, true, [&out](const char* bytes, std::size_t length) { out.Append(bytes, length); });
}

}  // namespace qbs

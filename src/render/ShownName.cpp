#include "render/ShownName.h"

#include <cstddef>

namespace qbs {
namespace {

const char kHex[] = "0123456789abcdef";

void AppendEscaped(std::string& shown, unsigned char byte) {
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
}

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

std::string Escape(std::string_view text, bool name) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '\n': shown += "\\n"; continue;
            case '\t': shown += "\\t"; continue;
            case '\r': shown += "\\r"; continue;
#if !defined(_WIN32)
            // On Windows the backslash separates the names of a path and is in none of them;
            // nor is any control character, so a Windows path is always shown as it is.
            case '\\': shown += "\\\\"; continue;
#endif
            default: break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            AppendEscaped(shown, byte);
        } else if (const std::size_t length = ControlSequenceAt(text, i)) {
            for (std::size_t k = 0; k < length; ++k) {
                AppendEscaped(shown, static_cast<unsigned char>(text[i + k]));
            }
            i += length - 1;
        } else if (name && c == ':' && i + 1 < text.size() && text[i + 1] == ' ') {
            shown += ":\\x20";
            ++i;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace

std::string OneLineText(std::string_view text) { return Escape(text, false); }

std::string ShownName(std::string_view path) { return Escape(path, true); }

}  // namespace qbs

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

// Hands the shown form to put(bytes, length) piece by piece, each run of bytes kept as they are
// in one piece (a byte at a time cost a check line more than the rest of it); a name also has its
// ": " escaped.
template <typename Put>
void Escape(std::string_view text, bool name, Put put) {
    static const char kHex[] = "0123456789abcdef";
    std::size_t kept = 0;  // where the bytes kept as they are and not yet handed on start
    // The bytes kept before at, then the escape of the length bytes from at on.
    const auto escape = [&](std::size_t at, std::size_t length, const char* escaped,
                            std::size_t escapedLength) {
        if (at > kept) put(text.data() + kept, at - kept);
        put(escaped, escapedLength);
        kept = at + length;
    };
    const auto hex = [&](std::size_t at) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        const char escaped[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        escape(at, 1, escaped, sizeof escaped);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '\n': escape(i, 1, "\\n", 2); continue;
            case '\t': escape(i, 1, "\\t", 2); continue;
            case '\r': escape(i, 1, "\\r", 2); continue;
#if !defined(_WIN32)
            // On Windows the backslash separates the names of a path and is in none of them;
            // nor is any control character, so a Windows path is always shown as it is.
            case '\\': escape(i, 1, "\\\\", 2); continue;
#endif
            default: break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            hex(i);
        } else if (const std::size_t length = ControlSequenceAt(text, i)) {
            for (std::size_t k = 0; k < length; ++k) hex(i + k);
            i += length - 1;
        } else if (name && c == ':' && i + 1 < text.size() && text[i + 1] == ' ') {
            escape(i, 2, ":\\x20", 5);
            ++i;
        }
    }
    if (text.size() > kept) put(text.data() + kept, text.size() - kept);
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

#include "render/ShownName.h"

namespace qbs {
namespace {

// Hands the shown form to put(bytes, length) piece by piece.
template <typename Put>
void Escape(std::string_view path, Put put) {
    static const char kHex[] = "0123456789abcdef";
    for (const char c : path) {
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
            const char escape[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
            put(escape, sizeof escape);
        } else {
            put(&c, 1);
        }
    }
}

}  // namespace

std::string ShownName(std::string_view path) {
    std::string shown;
    shown.reserve(path.size());
    Escape(path, [&shown](const char* bytes, std::size_t length) { shown.append(bytes, length); });
    return shown;
}

void AppendShownName(ReportText& out, std::string_view path) {
    Escape(path, [&out](const char* bytes, std::size_t length) { out.Append(bytes, length); });
}

}  // namespace qbs

#include "render/ShownName.h"

namespace qbs {

std::string ShownName(std::string_view path) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(path.size());
    for (const char c : path) {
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
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace qbs

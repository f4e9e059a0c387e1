#include "entry/NarrowPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace qbs {
namespace {

std::size_t WideLength(const char16_t* wide) {
    std::size_t length = 0;
    while (wide[length] != 0) ++length;
    return length;
}

#if !defined(_WIN32)

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char* EncodeUtf8(char* out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        *out++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

#endif

}  // namespace

char* ConvertToNarrowPath(const char16_t* wide) {
    if (wide == nullptr) return nullptr;
    const std::size_t length = WideLength(wide);
    // Three bytes per unit covers every case: a unit below U+0800 needs at most 2, any other BMP
    // unit (a lone surrogate becomes U+FFFD) 3, and a surrogate pair 4 for its 2 units.
    const std::size_t size = 3 * (length + 1);
    char* narrow = static_cast<char*>(std::malloc(size));
    if (narrow == nullptr) return nullptr;
    narrow[0] = 0;

#if defined(_WIN32)
    // The whole string with its terminator, into the ANSI code page. A double-byte code page needs
    // at most 2 bytes per unit and UTF-8, which Windows 10 and later offer as the ANSI code page,
    // 3, so the buffer above never truncates.
    (void)WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(wide), -1, narrow,
                              static_cast<int>(size), nullptr, nullptr);
#else
    char* out = narrow;
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = wide[i];
        uint32_t codePoint = unit;
        if (IsHighSurrogate(unit) && IsLowSurrogate(wide[i + 1])) {
            codePoint = 0x10000u + ((static_cast<uint32_t>(unit) - 0xD800u) << 10) +
                        (static_cast<uint32_t>(wide[i + 1]) - 0xDC00u);
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            // A file name byte that is not UTF-8, as a host escapes it (U+DC00 + the byte): the
            // byte itself, so that every name the file system holds can be opened.
            *out++ = static_cast<char>(unit - 0xDC00);
            continue;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            codePoint = 0xFFFD;
        }
        out = EncodeUtf8(out, codePoint);
    }
    *out = 0;
#endif
    return narrow;
}

}  // namespace qbs

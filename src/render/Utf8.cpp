/*
 * Decodes UTF-8 one sequence at a time and turns whole names into UTF-16. DecodeFileName relies on
 * DecodeUtf8 returning 0 for a bad byte, and then moves on by one byte itself, so its loop always
 * ends.
 */
#include "render/Utf8.h"

namespace qbs {

std::size_t DecodeUtf8(const unsigned char* text, std::size_t available, uint32_t* codePoint) {
    if (available == 0) return 0;
    const unsigned lead = text[0];
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    std::size_t length;
    uint32_t value;
    // The second byte's range is narrower after some leads: that is what rules out the overlong
    // forms, the surrogates and the values past U+10FFFF.
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Checked before the loop reads on, so no byte past the available ones is touched.
    if (available < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned byte = text[i];
        const unsigned lowest = i == 1 ? low : 0x80;
        const unsigned highest = i == 1 ? high : 0xBF;
        if (byte < lowest || byte > highest) return 0;
        // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC. codePoint is
        // stored only after the last byte has passed.
        value = (value << 6) | (byte & 0x3Fu);
    }
    *codePoint = value;
    return length;
}

std::u16string DecodeFileName(const std::string& bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const unsigned char* text = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        uint32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(text + i, bytes.size() - i, &codePoint);
        if (length == 0) {
            // Byte 0xFF becomes 0xDCFF.
            out.push_back(static_cast<char16_t>(0xDC00 + text[i]));
            ++i;
        } else if (codePoint < 0x10000) {
            out.push_back(static_cast<char16_t>(codePoint));
            i += length;
        } else {
            // A surrogate pair holds the 20 bits left after this subtraction: U+1F600 leaves
            // 0xF600, which gives 0xD83D and 0xDE00.
            codePoint -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
            i += length;
        }
    }
    return out;
}

}  // namespace qbs

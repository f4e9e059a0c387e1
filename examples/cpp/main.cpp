// Writes the report about BITMAP into REPORT from C++.
#include <cstdint>
#include <cstdio>
#include <string>

#include <QuorlinBMPStats.h>

namespace {

// UTF-8 to UTF-16; a byte that does not start a well-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead < 0xE0 ? 1
                        : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xF0 && lead < 0xF5 ? 3 : -1;
        std::uint32_t code = extra > 0 ? lead & (0x3Fu >> extra) : lead;
        bool valid = extra >= 0;
        // text[size()] is the terminator, which stops the scan of a cut-off sequence.
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not well-formed.
        if (valid && ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                      (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))) {
            valid = false;
        }
        if (!valid) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (code < 0x10000) {
            out.push_back(static_cast<char16_t>(code));
        } else {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BITMAP REPORT\n", argv[0]);
        return 2;
    }
    const std::u16string bitmap = Utf8ToUtf16(argv[1]);
    const std::u16string report = Utf8ToUtf16(argv[2]);
    // The result is always 999: success shows in the report and on standard output.
    BMPReport(bitmap.c_str(), report.c_str());
    return 0;
}

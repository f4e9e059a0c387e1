// UTF-8 as file names hold it: mostly well-formed, but on Linux any byte string is a name.
#ifndef QBS_UTF8_H
#define QBS_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace qbs {

// The length of the well-formed UTF-8 sequence at text (1 to 4), with its code point, or 0 when the
// byte there does not start one: a stray continuation byte, an overlong form (C0, C1, E0 80..9F,
// F0 80..8F), an encoded surrogate (ED A0..BF), a value past U+10FFFF, or a sequence cut short.
std::size_t DecodeUtf8(const unsigned char* text, std::size_t available, uint32_t* codePoint);

// UTF-8 bytes to UTF-16 in the "surrogateescape" form: each byte that does not belong to a
// well-formed sequence becomes the lone surrogate U+DC00 + byte, which the library turns back into
// that byte, so every name reaches the file system unchanged.
std::u16string DecodeFileName(const std::string& bytes);

}  // namespace qbs

#endif

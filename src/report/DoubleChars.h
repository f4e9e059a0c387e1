// Doubles in decimal, as std::to_chars writes them, also with a C++ library that lacks the
// floating-point overloads of std::to_chars (the libc++ 13 of Debian's emscripten).
#ifndef QBS_DOUBLE_CHARS_H
#define QBS_DOUBLE_CHARS_H

#include <charconv>

namespace qbs {

// Fixed notation with precision digits after the point: the exact value of the double rounded to
// that many digits, ties to even.
std::to_chars_result FixedDoubleChars(char* first, char* last, double value, int precision);

// The fewest digits that read back as the same double, in fixed or scientific notation, whichever
// is shorter (fixed on a tie); as std::to_chars(first, last, value).
std::to_chars_result ShortestDoubleChars(char* first, char* last, double value);

}  // namespace qbs

#endif

#include "report/DoubleChars.h"

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#define QBS_DOUBLE_CHARS_FROM_PRINTF 1
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

namespace qbs {

#if !defined(QBS_DOUBLE_CHARS_FROM_PRINTF)

std::to_chars_result FixedDoubleChars(char* first, char* last, double value, int precision) {
    return std::to_chars(first, last, value, std::chars_format::fixed, precision);
}

std::to_chars_result ShortestDoubleChars(char* first, char* last, double value) {
    return std::to_chars(first, last, value);
}

#else

// This C library (musl) prints the exact decimal value of a double and rounds it in the current
// rounding mode, to nearest with ties to even: the digits std::to_chars gives.
namespace {

std::to_chars_result Copied(char* first, char* last, const char* text, std::size_t length) {
    if (length > static_cast<std::size_t>(last - first)) return {last, std::errc::value_too_large};
    std::memcpy(first, text, length);
    return {first + length, std::errc{}};
}

std::to_chars_result PrintedFixed(char* first, char* last, double value, int precision) {
    char text[400];
    const int length = std::snprintf(text, sizeof text, "%.*f", precision, value);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) {
        return {last, std::errc::value_too_large};
    }
    return Copied(first, last, text, static_cast<std::size_t>(length));
}

}  // namespace

std::to_chars_result FixedDoubleChars(char* first, char* last, double value, int precision) {
    return PrintedFixed(first, last, value, precision);
}

std::to_chars_result ShortestDoubleChars(char* first, char* last, double value) {
    if (!std::isfinite(value)) return PrintedFixed(first, last, value, 0);
    // The shortest scientific form that reads back: 17 significant digits always do.
    char scientific[40];
    int digitsAfterPoint = 0;
    for (; digitsAfterPoint < 17; ++digitsAfterPoint) {
        std::snprintf(scientific, sizeof scientific, "%.*e", digitsAfterPoint, value);
        if (std::strtod(scientific, nullptr) == value) break;
    }
    const std::size_t scientificLength = std::strlen(scientific);

    // The same digits in fixed notation: d.ddd e X moves the point X places.
    const char* mantissa = scientific + (value < 0 || std::signbit(value) ? 1 : 0);
    const int exponent = std::atoi(std::strchr(scientific, 'e') + 1);
    char digits[20];
    int count = 0;
    for (const char* c = mantissa; *c != 'e'; ++c) {
        if (*c != '.') digits[count++] = *c;
    }
    char fixed[400];
    std::size_t length = 0;
    if (mantissa != scientific) fixed[length++] = '-';
    if (exponent >= count - 1) {
        // An integer: its exact value, as fixed notation writes large doubles.
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", std::fabs(value));
        const std::size_t wholeLength = std::strlen(whole);
        std::memcpy(fixed + length, whole, wholeLength);
        length += wholeLength;
    } else if (exponent >= 0) {
        const std::size_t before = static_cast<std::size_t>(exponent) + 1;
        std::memcpy(fixed + length, digits, before);
        length += before;
        fixed[length++] = '.';
        std::memcpy(fixed + length, digits + before, static_cast<std::size_t>(count) - before);
        length += static_cast<std::size_t>(count) - before;
    } else {
        fixed[length++] = '0';
        fixed[length++] = '.';
        for (int zero = 1; zero < -exponent; ++zero) fixed[length++] = '0';
        std::memcpy(fixed + length, digits, static_cast<std::size_t>(count));
        length += static_cast<std::size_t>(count);
    }
    if (length <= scientificLength) return Copied(first, last, fixed, length);
    return Copied(first, last, scientific, scientificLength);
}

#endif

}  // namespace qbs

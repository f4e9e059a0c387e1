#include "report/ReportText.h"

#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "report/DoubleChars.h"

namespace qbs {

ReportText::~ReportText() { std::free(heap_); }

void ReportText::Clear() {
    size_ = 0;
    failed_ = false;
}

bool ReportText::Grow(std::size_t extra) {
    if (failed_) return false;
    std::size_t capacity = capacity_ * 2;
    while (capacity - size_ <= extra) capacity *= 2;
    char* grown = static_cast<char*>(std::malloc(capacity));
    if (grown == nullptr) {
        failed_ = true;
        return false;
    }
    std::memcpy(grown, data(), size_);
    std::free(heap_);
    heap_ = grown;
    capacity_ = capacity;
    return true;
}

void ReportText::Put(const char* text) { Append(text, std::strlen(text)); }


namespace {

// One conversion of a printf format: flags, width, precision and the conversion letter.
struct Conversion {
    bool zeroPad = false;
    unsigned width = 0;
    int precision = -1;
    int longs = 0;        // 'l' modifiers
    bool size = false;    // 'z'
    char letter = 0;
};

const char* ParseConversion(const char* format, Conversion& conversion) {
    if (*format == '0') {
        conversion.zeroPad = true;
        ++format;
    }
    while (*format >= '0' && *format <= '9') conversion.width = conversion.width * 10 + unsigned(*format++ - '0');
    if (*format == '.') {
        conversion.precision = 0;
        while (*++format >= '0' && *format <= '9') conversion.precision = conversion.precision * 10 + (*format - '0');
    }
    for (; *format == 'l' || *format == 'z'; ++format) {
        if (*format == 'l') ++conversion.longs;
        else conversion.size = true;
    }
    conversion.letter = *format;
    return *format != 0 ? format + 1 : format;
}

}  // namespace

// The conversions that the report's format strings use, written as the C library writes them:
// integers through std::to_chars, and %.Nf as the exact decimal value of the double rounded to N
// digits, ties to even, which is what std::to_chars in fixed notation gives, on every platform.
// Anything else is a fault of the format, and marks the text as failed.
void ReportText::Print(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    while (*format != 0 && !failed_) {
        const char* percent = std::strchr(format, '%');
        if (percent == nullptr) {
            Put(format);
            break;
        }
        Append(format, static_cast<std::size_t>(percent - format));
        Conversion conversion;
        format = ParseConversion(percent + 1, conversion);

        char digits[352];  // room for any double in fixed notation with a few decimals
        std::to_chars_result result{digits, std::errc{}};
        const char* text = digits;
        const char* textEnd = nullptr;
        switch (conversion.letter) {
            case '%':
                text = "%";
                textEnd = text + 1;
                break;
            case 's':
                text = va_arg(arguments, const char*);
                textEnd = text + std::strlen(text);
                break;
            case 'd':
                if (conversion.longs >= 2) {
                    result = std::to_chars(digits, digits + sizeof digits, va_arg(arguments, long long));
                } else {
                    result = std::to_chars(digits, digits + sizeof digits, va_arg(arguments, int));
                }
                break;
            case 'u':
            case 'x':
            case 'X': {
                const int base = conversion.letter == 'u' ? 10 : 16;
                if (conversion.size) {
                    result = std::to_chars(digits, digits + sizeof digits, va_arg(arguments, std::size_t), base);
                } else if (conversion.longs >= 2) {
                    result = std::to_chars(digits, digits + sizeof digits, va_arg(arguments, unsigned long long), base);
                } else {
                    result = std::to_chars(digits, digits + sizeof digits, va_arg(arguments, unsigned), base);
                }
                if (conversion.letter == 'X') {
                    for (char* c = digits; c < result.ptr; ++c) {
                        if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
                    }
                }
                break;
            }
            case 'f':
                result = FixedDoubleChars(digits, digits + sizeof digits, va_arg(arguments, double),
                                          conversion.precision >= 0 ? conversion.precision : 6);
                break;
            default:
                failed_ = true;
                break;
        }
        if (failed_ || result.ec != std::errc{}) {
            failed_ = true;
            break;
        }
        if (textEnd == nullptr) textEnd = result.ptr;
        const std::size_t length = static_cast<std::size_t>(textEnd - text);
        if (length < conversion.width) {
            // A zero pad goes after the sign; the report pads only unsigned values with zeros.
            const char pad = conversion.zeroPad ? '0' : ' ';
            const std::size_t padding = conversion.width - length;
            if (Reserve(padding)) {
                char* end = (heap_ != nullptr ? heap_ : inline_) + size_;
                std::memset(end, pad, padding);
                size_ += padding;
            }
        }
        Append(text, length);
    }
    va_end(arguments);
}

}  // namespace qbs

#include "report/ReportText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qbs {

ReportText::~ReportText() { std::free(heap_); }

void ReportText::Clear() {
    size_ = 0;
    failed_ = false;
}

bool ReportText::Reserve(std::size_t extra) {
    if (failed_) return false;
    if (capacity_ - size_ > extra) return true;  // room for the text and vsnprintf's terminator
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

void ReportText::Print(const char* format, ...) {
    if (failed_) return;
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list retry;
    va_copy(retry, arguments);
    char* end = (heap_ != nullptr ? heap_ : inline_) + size_;
    const int length = std::vsnprintf(end, capacity_ - size_, format, arguments);
    va_end(arguments);
    if (length < 0) {
        failed_ = true;
    } else if (static_cast<std::size_t>(length) < capacity_ - size_) {
        size_ += static_cast<std::size_t>(length);
    } else if (Reserve(static_cast<std::size_t>(length))) {
        std::vsnprintf(heap_ + size_, capacity_ - size_, format, retry);
        size_ += static_cast<std::size_t>(length);
    }
    va_end(retry);
}

void ReportText::Put(const char* text) { Append(text, std::strlen(text)); }

void ReportText::Append(const char* bytes, std::size_t length) {
    if (!Reserve(length)) return;
    char* end = (heap_ != nullptr ? heap_ : inline_) + size_;
    std::memcpy(end, bytes, length);
    end[length] = 0;
    size_ += length;
}

}  // namespace qbs

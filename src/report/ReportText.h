// The text of one report, built in memory and then written out whole: to the report file, to
// standard output, or to a file of the command's own.
#ifndef QBS_REPORT_TEXT_H
#define QBS_REPORT_TEXT_H

#include <cstddef>
#include <cstring>

namespace qbs {

class ReportText {
public:
    ReportText() = default;
    ~ReportText();
    ReportText(const ReportText&) = delete;
    ReportText& operator=(const ReportText&) = delete;

    // printf-style, with the C library's own conversions, so that every figure reads as printf
    // writes it.
#if defined(__MINGW32__)
    // The conversions are the C99 ones whatever the system's C runtime knows (%zu included).
    __attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void Print(const char* format, ...);
    void Put(const char* text);
    void Append(const char* bytes, std::size_t length) {
        if (capacity_ - size_ <= length && !Grow(length)) return;
        char* end = (heap_ != nullptr ? heap_ : inline_) + size_;
        std::memcpy(end, bytes, length);
        end[length] = 0;
        size_ += length;
    }

    const char* data() const { return heap_ != nullptr ? heap_ : inline_; }
    std::size_t size() const { return size_; }
    // True when memory ran out and the text is incomplete.
    bool failed() const { return failed_; }
    // For a text built from another that memory ran out for: it is incomplete too.
    void MarkFailed() { failed_ = true; }
    void Clear();

private:
    // Makes room for extra more bytes and a terminator; false when memory ran out.
    bool Reserve(std::size_t extra) { return capacity_ - size_ > extra || Grow(extra); }
    bool Grow(std::size_t extra);

    // A report is about 3 KB plus twice its path; longer paths move it to the heap.
    char inline_[8192];
    char* heap_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = sizeof inline_;
    bool failed_ = false;
};

}  // namespace qbs

#endif

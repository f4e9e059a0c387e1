/*
 * Cuts the bytes of a descriptor into records through one fixed buffer. Next scans from start_ to
 * size_, has Fill read more once the two meet, and gathers a record that spans reads in the
 * caller's string. What must outlast a call is kept in members: skipping_ when the tail of a
 * reported record is still to be dropped, and ended_ once nothing more may be read.
 */
#include "PathList.h"

#include <cerrno>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace bmpreport {

std::size_t LongestPath() {
#if defined(_WIN32)
    return 3 * 32767;
#else
    return PATH_MAX - 1;  // PATH_MAX counts the terminating NUL
#endif
}

PathList::PathList(int fd, char end, std::size_t longestPath, std::function<void(bool)> waits)
    : fd_(fd), end_(end), longestPath_(longestPath), waits_(std::move(waits)) {}

bool PathList::Fill(int* error) {
    if (ended_) return false;
    for (;;) {
        if (waits_) waits_(true);
#if defined(_WIN32)
        const int got = _read(fd_, buffer_, sizeof buffer_);
#else
        const ssize_t got = read(fd_, buffer_, sizeof buffer_);
#endif
        // Saved before the callback runs, which may change errno.
        const int readError = errno;
        if (waits_) waits_(false);
        if (got < 0 && readError == EINTR) continue;
        if (got < 0) *error = readError;
        if (got <= 0) {
            // Stays set after an error too, so the call after kReadError returns kEnd without
            // another read.
            ended_ = true;
            return false;
        }
        start_ = 0;
        size_ = static_cast<std::size_t>(got);
        return true;
    }
}

// A line may hold one byte more than the longest path while it is read, for the CR that may end
// it; once the CR is gone, that byte counts.
bool PathList::TooLongOnceEnded(std::string& path) const {
    if (path.size() <= longestPath_) return false;
    path.clear();
    return true;
}

PathList::Record PathList::Next(std::string& path, int* error) {
    path.clear();
    *error = 0;
    uint64_t emptyRun = 0;
    for (;;) {
        if (start_ == size_ && !Fill(error)) {
            // The string may hold the start of a record cut off by the error; it is not returned
            // as a path.
            if (*error != 0) return Record::kReadError;
            // The last record may lack its end.
            const bool last = !skipping_ && !path.empty();
            skipping_ = false;
            if (end_ == '\n' && last && path.back() == '\r') path.pop_back();
            if (!last || path.empty()) return Record::kEnd;
            number_ = endedRecords_ + 1;
            return TooLongOnceEnded(path) ? Record::kTooLong : Record::kPath;
        }
        const char* begin = buffer_ + start_;
        const std::size_t available = size_ - start_;
        const void* found = std::memchr(begin, end_, available);
        const std::size_t length =
            found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - begin)
                             : available;
        start_ += found != nullptr ? length + 1 : length;
        // If record 3 was reported before its end was seen, endedRecords_ is still 2; it becomes 3
        // here, so the next record is number 4.
        if (skipping_) {
            if (found == nullptr) continue;
            skipping_ = false;
            ++endedRecords_;
            continue;
        }
        // Told as soon as it is seen, so that a list without end (/dev/zero) is never silent.
        if (end_ != '\0' && std::memchr(begin, '\0', length) != nullptr) {
            number_ = endedRecords_ + 1;
            path.clear();
            // With the end already passed, skipping would swallow the next record.
            if (found != nullptr) ++endedRecords_;
            else skipping_ = true;
            return Record::kHoldsNul;
        }
        // Checked before appending, which bounds the string. With a limit of 4095, a line of 4096
        // bytes gets through here and is refused later unless its last byte is a CR.
        if (path.size() + length > longestPath_ + (end_ == '\n' ? 1 : 0)) {
            number_ = endedRecords_ + 1;
            path.clear();
            if (found != nullptr) ++endedRecords_;
            else skipping_ = true;
            return Record::kTooLong;
        }
        path.append(begin, length);
        if (found == nullptr) continue;
        ++endedRecords_;
        if (end_ == '\n' && !path.empty() && path.back() == '\r') path.pop_back();
        if (!path.empty()) {
            number_ = endedRecords_;
            return TooLongOnceEnded(path) ? Record::kTooLong : Record::kPath;
        }
        if (++emptyRun == kLongestEmptyRun) {
            number_ = endedRecords_;
            // Drops what is buffered as well, so a further call returns kEnd.
            ended_ = true;
            start_ = size_ = 0;
            return Record::kOnlyEmpty;
        }
    }
}

}  // namespace bmpreport

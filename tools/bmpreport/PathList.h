// A path list read a record at a time, in memory bounded by the longest path whatever the list
// holds: a line of gigabytes, a stream of NUL bytes or no end at all.
#ifndef BMPREPORT_PATH_LIST_H
#define BMPREPORT_PATH_LIST_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace bmpreport {

// The longest path a record may hold: the system's own limit, past which no open could succeed.
// Windows counts UTF-16 units, which take at most three bytes each in the narrow path.
std::size_t LongestPath();

class PathList {
public:
    // end: the byte that ends a record, '\n' or '\0'. The descriptor stays the caller's. waits,
    // when given, is called with true before each read and with false after it.
    PathList(int fd, char end, std::size_t longestPath, std::function<void(bool)> waits = {});

    enum class Record {
        kPath,       // a path in the string
        kTooLong,    // longer than the longest path; the rest of it is skipped unread
        kHoldsNul,   // a NUL byte in a list of lines; the rest of it is skipped
        kOnlyEmpty,  // a long run of empty records: no list, and nothing more is read
        kReadError,  // the read failed with the error in *error
        kEnd,
    };
    // The next record. Empty records are skipped; in a list of lines, a CR before the newline
    // (a list written on Windows) is no part of the path.
    Record Next(std::string& path, int* error);
    // The number of the record Next returned last, from 1, counting empty records too.
    uint64_t Number() const { return number_; }

    static constexpr uint64_t kLongestEmptyRun = 65536;

private:
    bool Fill(int* error);  // false at the end of the list or on an error
    bool TooLongOnceEnded(std::string& path) const;  // clears the path when it is

    int fd_;
    char end_;
    std::size_t longestPath_;
    std::function<void(bool)> waits_;
    char buffer_[1 << 16];
    std::size_t start_ = 0, size_ = 0;
    bool ended_ = false;
    bool skipping_ = false;  // in the rest of a record already told
    uint64_t number_ = 0;    // of the record Next returned last
    uint64_t endedRecords_ = 0;
};

}  // namespace bmpreport

#endif

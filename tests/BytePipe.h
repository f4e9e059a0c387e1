// Bytes offered through a pipe, as a bitmap on standard input is: a thread of their own writes
// them, so that they may be more than the pipe's buffer holds, and path() names the reading end
// for a stream to open. Not on Windows, where no path names a pipe's end, nor under node, whose
// /proc/self/fd names node's descriptors.
#ifndef QBS_TESTS_BYTE_PIPE_H
#define QBS_TESTS_BYTE_PIPE_H

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define QBS_TEST_PIPES 1

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace qbs_test {

class BytePipe {
public:
    explicit BytePipe(std::vector<uint8_t> bytes);
    // A writer that the reader left with bytes still to write sees the pipe closed, and ends.
    ~BytePipe();
    BytePipe(const BytePipe&) = delete;
    BytePipe& operator=(const BytePipe&) = delete;

    const std::string& path() const { return path_; }

private:
    int read_ = -1;
    std::thread writer_;
    std::string path_;
};

}  // namespace qbs_test

#endif
#endif

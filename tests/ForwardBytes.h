// Bytes a stream can read only forward: a source that cannot tell its length, as a caller's
// stream without seek is, and (where pipes have paths) a pipe, as a bitmap on standard input is.
#ifndef QBS_TESTS_FORWARD_BYTES_H
#define QBS_TESTS_FORWARD_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/ByteSource.h"

namespace qbs_test {

class ForwardSource final : public qbs::ByteSource {
public:
    explicit ForwardSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(void* buffer, std::size_t size) override;
    void Seek(uint64_t) override {}  // read on from where it stands, as a pipe is
    bool Length(uint64_t*) override { return false; }

private:
    std::vector<uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace qbs_test

// A thread of its own writes the bytes into the pipe, so that they may be more than the pipe's
// buffer holds, and path() names the reading end for a stream to open. Not on Windows, where no
// path names a pipe's end, nor under node, whose /proc/self/fd names node's descriptors.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define QBS_TEST_PIPES 1

#include <thread>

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

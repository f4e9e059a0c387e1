/*
 * Reads a bitmap's pixel bytes through a file descriptor and one 64-byte-aligned buffer, both held
 * from constructor to destructor. RowBlocks hands out whole rows, CodeBlocks slides a window along
 * an RLE stream, and both fill the buffer through ReadAt. A pointer either one returns is good
 * only until the next call, which reuses the buffer. A failed open, allocation or read aborts, so
 * callers have no error to check.
 */
#include "floor/FileBlocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qbs_floor {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

int OpenOrFail(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(path);
    return fd;
}

void ReadAt(int fd, uint8_t* into, std::size_t length, uint64_t offset) {
    while (length > 0) {
        const ssize_t got = pread(fd, into, length, static_cast<off_t>(offset));
        // A result of 0 is the end of the file; it has to fail too, or the loop would never
        // finish.
        if (got <= 0) Fail("floor: pread");
        into += got;
        length -= static_cast<std::size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
}

uint8_t* AllocateOrFail(std::size_t bytes) {
    void* block = nullptr;
    if (posix_memalign(&block, 64, bytes) != 0) Fail("floor: posix_memalign");
    return static_cast<uint8_t*>(block);
}

}  // namespace

// The stride must not be 0, since it divides. A stride of 3000 gives 262144 / 3000 = 87 rows a
// block; one of 256 KiB or more gives a single row.
RowBlocks::RowBlocks(const char* path, uint64_t start, uint64_t stride, uint32_t rows,
                     bool topDown)
    : fd_(OpenOrFail(path)),
      start_(start),
      stride_(stride),
      rows_(rows),
      topDown_(topDown),
      rowsPerBlock_(stride >= kBlockBytes ? 1 : static_cast<uint32_t>(kBlockBytes / stride)),
      block_(AllocateOrFail(rowsPerBlock_ * stride)) {}

RowBlocks::~RowBlocks() {
    std::free(block_);
    close(fd_);
}

// With 100 top-down rows and 87 a block, the first call reads file rows 13 to 99 and returns row
// 99, the second reads 0 to 12 and returns row 12.
const uint8_t* RowBlocks::Next(uint32_t* count, std::ptrdiff_t* step) {
    const uint32_t left = rows_ - done_;
    *count = left < rowsPerBlock_ ? left : rowsPerBlock_;
    if (*count == 0) return nullptr;
    // Rows [first, first + count) of the file.
    const uint64_t first = topDown_ ? left - *count : done_;
    ReadAt(fd_, block_, *count * stride_, start_ + first * stride_);
    done_ += *count;
    *step = topDown_ ? -static_cast<std::ptrdiff_t>(stride_) : static_cast<std::ptrdiff_t>(stride_);
    return topDown_ ? block_ + (*count - 1) * stride_ : block_;
}

// An end before the start becomes an empty stream, so that end_ - position_ cannot wrap.
CodeBlocks::CodeBlocks(const char* path, uint64_t start, uint64_t end)
    : fd_(OpenOrFail(path)),
      position_(start),
      end_(end > start ? end : start),
      block_(AllocateOrFail(kBlockBytes + 64)) {}

CodeBlocks::~CodeBlocks() {
    std::free(block_);
    close(fd_);
}

// A null next means nothing is kept, and *end is then not read. The kept bytes must not exceed
// kBlockBytes, or room would wrap.
const uint8_t* CodeBlocks::Refill(const uint8_t* next, const uint8_t** end) {
    const std::size_t kept = next == nullptr ? 0 : static_cast<std::size_t>(*end - next);
    // The kept tail may overlap its new place, hence memmove.
    if (kept > 0) std::memmove(block_, next, kept);
    const uint64_t left = end_ - position_;
    const std::size_t room = kBlockBytes - kept;
    const std::size_t wanted = left < room ? static_cast<std::size_t>(left) : room;
    ReadAt(fd_, block_ + kept, wanted, position_);
    position_ += wanted;
    std::memset(block_ + kept + wanted, 0, 64);
    *end = block_ + kept + wanted;
    return block_;
}

}  // namespace qbs_floor

// The pixel data as the floors read it: with pread, in blocks of about 256 KiB that stay in the
// nearer caches while they are turned into RGBA. The benchmark's files are whole: a read that comes
// back short stops the program.
#ifndef QBS_BENCH_FLOOR_FILE_BLOCKS_H
#define QBS_BENCH_FLOOR_FILE_BLOCKS_H

#include <cstddef>
#include <cstdint>

namespace qbs_floor {

constexpr uint32_t kBlockBytes = 256 * 1024;

// Uncompressed rows in the hash's order, bottom row first: a bottom-up file forward, a top-down one
// from its end back. A block holds whole rows only.
class RowBlocks {
public:
    RowBlocks(const char* path, uint64_t start, uint64_t stride, uint32_t rows, bool topDown);
    ~RowBlocks();
    RowBlocks(const RowBlocks&) = delete;
    RowBlocks& operator=(const RowBlocks&) = delete;

    // The next *count rows (0 at the end): the first at the pointer returned, each next one
    // *step bytes on (a negative step for a top-down file).
    const uint8_t* Next(uint32_t* count, std::ptrdiff_t* step);

private:
    int fd_;
    uint64_t start_;
    uint64_t stride_;
    uint32_t rows_;
    bool topDown_;
    uint32_t rowsPerBlock_;
    uint32_t done_ = 0;
    uint8_t* block_;
};

// An RLE stream from the pixel data to the file's end. Refill keeps the bytes not yet parsed and
// reads on behind them, so that the parser checks for the block's end once per code, not per byte.
class CodeBlocks {
public:
    // The longest code: a literal of 255 RLE24 pixels, 2 + 765 bytes and a byte of padding.
    static constexpr uint32_t kLongestCode = 768;

    CodeBlocks(const char* path, uint64_t start, uint64_t end);
    ~CodeBlocks();
    CodeBlocks(const CodeBlocks&) = delete;
    CodeBlocks& operator=(const CodeBlocks&) = delete;

    // Keeps [next, end) at the block's start and reads after it; returns where next now is and
    // sets *end. Past the returned end the block holds 64 readable bytes of no meaning.
    const uint8_t* Refill(const uint8_t* next, const uint8_t** end);
    bool atFileEnd() const { return position_ == end_; }

private:
    int fd_;
    uint64_t position_;
    uint64_t end_;
    uint8_t* block_;
};

}  // namespace qbs_floor

#endif

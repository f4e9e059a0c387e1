// The pixel data read in large blocks, never past the file's length. Reading forward never seeks
// once started, so a stream that cannot seek still reads right; reading rows in reverse (top-down
// pictures, hashed bottom row first) seeks to each block, and so does reading again from a place
// an earlier pass marked; a stream that cannot seek holds its whole pixel data in the block for
// them instead.
#ifndef QBS_BLOCK_READER_H
#define QBS_BLOCK_READER_H

#include <cstdint>

#include "bitmap/BitmapFile.h"

namespace qbs {

// The most bytes asked for at once; a block holds several such spans, or all the file has.
constexpr uint32_t kMaxSpanBytes = 64 * 1024;
// Past the end of what Forward and Backward hand out, this many bytes more can be read, of no
// meaning: a loop over a few pixels may load whole groups across the end of its bytes.
constexpr uint32_t kReadablePastSpan = 64;

class BlockReader {
public:
    // Starts at the start of the pixel data; the stream must have been moved there. A shared
    // reader reads with the stream's ReadShared at the offsets it needs, and never moves the
    // stream: several of them read one stream side by side (the decoder's bands), and start
    // wherever their bytes do.
    BlockReader(BitmapStream& stream, uint64_t start, uint64_t fileLength, bool shared = false);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    bool ready() const { return block_ != nullptr; }
    // The hold could not grow (out of memory), or a read needed bytes that a stream that cannot
    // seek had already given.
    bool lost() const { return lost_; }

    // From the first read on, every byte from the start stays in the block, which grows for it
    // up to limit bytes: the data can then be read again without a seek. Past the limit (or
    // where the block cannot grow) the reader goes on forward as any other.
    void Hold(uint64_t limit) { holdLimit_ = limit; }
    // The bytes from the start up to end (or to the file's end before it) can be read again:
    // the stream can seek, or the block holds them all.
    bool ReadsAgain(uint64_t end) const;

    // The bytes at [offset, offset + length), length at most kMaxSpanBytes; *available tells how
    // many of them the file holds (fewer at its end). Forward: offset never goes back.
    const uint8_t* Forward(uint64_t offset, uint32_t length, uint32_t* available);
    // As Forward, for rows read from the last to the first: a block read here ends at blockEnd
    // (the end of the row being read) where it can, so that it holds the rows before it too.
    const uint8_t* Backward(uint64_t offset, uint32_t length, uint64_t blockEnd,
                            uint32_t* available);
    // Forward reading starts again at offset, and ends before end as if the file ended there.
    // Bytes the block holds are not read again; others are read after one seek.
    void Restart(uint64_t offset, uint64_t end);

private:
    const uint8_t* Held(uint64_t offset, uint32_t length, uint32_t* available) const;
    void Fill(uint32_t kept);
    void ZeroPastHeld();
    bool HoldTo(uint64_t end);
    uint64_t ReadEnd() const { return readEnd_ < fileEnd_ ? readEnd_ : fileEnd_; }

    BitmapStream& stream_;
    uint64_t start_;       // the start of the pixel data
    uint64_t fileEnd_;     // the file's length, or where a read first came back short
    uint64_t readEnd_;     // where Restart said reading ends
    uint32_t blockBytes_;  // a quarter megabyte, or the whole pixel data when that is less
    uint8_t* block_;
    uint64_t blockStart_;  // the file offset of block_[0]
    uint64_t blockEnd_;    // one past the last byte held
    uint64_t holdLimit_ = 0;
    bool shared_;
    bool lost_ = false;
};

}  // namespace qbs

#endif

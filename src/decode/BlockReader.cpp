#include "decode/BlockReader.h"

#include <cstdlib>
#include <cstring>

namespace qbs {

namespace {

constexpr uint32_t kBlockBytes = 4 * kMaxSpanBytes;

// A small bitmap gets a block of its own size: a quarter megabyte taken and given back for each of
// thousands of small files would cost more than reading them.
uint32_t BlockBytesFor(uint32_t start, uint64_t fileLength) {
    const uint64_t data = fileLength > start ? fileLength - start : 0;
    return data < kBlockBytes ? static_cast<uint32_t>(data < 16 ? 16 : data) : kBlockBytes;
}

}  // namespace

BlockReader::BlockReader(BitmapStream& stream, uint32_t start, uint64_t fileLength)
    : stream_(stream),
      fileEnd_(fileLength),
      readEnd_(fileLength),
      blockBytes_(BlockBytesFor(start, fileLength)),
      block_(static_cast<uint8_t*>(std::malloc(blockBytes_))),
      blockStart_(start),
      blockEnd_(start) {
    stream_.SeekFromStart(start);
}

BlockReader::~BlockReader() { std::free(block_); }

const uint8_t* BlockReader::Held(uint64_t offset, uint32_t length, uint32_t* available) const {
    const uint64_t held = blockEnd_ < ReadEnd() ? blockEnd_ : ReadEnd();
    const uint64_t end = offset + length < held ? offset + length : held;
    *available = end > offset ? static_cast<uint32_t>(end - offset) : 0;
    return block_ + (offset - blockStart_);
}

// Reads on after the first kept bytes of the block, up to a full block or the end of reading.
void BlockReader::Fill(uint32_t kept) {
    blockEnd_ = blockStart_ + kept;
    if (blockEnd_ >= ReadEnd()) return;
    const uint64_t left = ReadEnd() - blockEnd_;
    const uint32_t room = blockBytes_ - kept;
    const uint32_t wanted = left < room ? static_cast<uint32_t>(left) : room;
    const std::size_t got = stream_.Read(block_ + kept, 1, wanted);
    blockEnd_ += got;
    if (got < wanted) fileEnd_ = blockEnd_;
}

const uint8_t* BlockReader::Forward(uint64_t offset, uint32_t length, uint32_t* available) {
    if (offset + length > blockEnd_ && blockEnd_ < ReadEnd()) {
        // Bytes skipped between spans (row padding) are read and dropped, never sought over.
        while (blockEnd_ < offset && blockEnd_ < ReadEnd()) {
            blockStart_ = blockEnd_;
            const uint64_t gap = offset - blockEnd_;
            Fill(0);
            if (blockEnd_ - blockStart_ > gap) break;
        }
        uint32_t kept = 0;
        if (offset < blockEnd_) {
            kept = static_cast<uint32_t>(blockEnd_ - offset);
            std::memmove(block_, block_ + (offset - blockStart_), kept);
        }
        blockStart_ = offset;
        Fill(kept);
    }
    if (offset >= blockEnd_) {
        *available = 0;
        return block_;
    }
    return Held(offset, length, available);
}

const uint8_t* BlockReader::Backward(uint64_t offset, uint32_t length, uint64_t blockEnd,
                                     uint32_t* available) {
    const bool held = offset >= blockStart_ && (offset + length <= blockEnd_ || blockEnd_ >= fileEnd_);
    if (!held) {
        const uint64_t end = offset + length > blockEnd ? offset + length : blockEnd;
        uint64_t start = end > blockBytes_ ? end - blockBytes_ : 0;
        if (start > offset) start = offset;
        blockStart_ = start;
        stream_.SeekTo(start);
        Fill(0);
    }
    if (offset >= blockEnd_ || offset < blockStart_) {
        *available = 0;
        return block_;
    }
    return Held(offset, length, available);
}

void BlockReader::Restart(uint64_t offset, uint64_t end) {
    readEnd_ = end;
    // The stream stands at the block's end: reading on from inside the block needs no seek.
    if (offset >= blockStart_ && offset <= blockEnd_) return;
    blockStart_ = offset;
    blockEnd_ = offset;
    stream_.SeekTo(offset);
}

}  // namespace qbs

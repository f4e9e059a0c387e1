#include "decode/BlockReader.h"

#include <cstdlib>
#include <cstring>

namespace qbs {

namespace {

constexpr uint32_t kBlockBytes = 4 * kMaxSpanBytes;

// A small bitmap gets a block of its own size: a quarter megabyte taken and given back for each of
// thousands of small files would cost more than reading them.
uint32_t BlockBytesFor(uint64_t start, uint64_t fileLength) {
    const uint64_t data = fileLength > start ? fileLength - start : 0;
    return data < kBlockBytes ? static_cast<uint32_t>(data < 16 ? 16 : data) : kBlockBytes;
}

}  // namespace

BlockReader::BlockReader(BitmapStream& stream, uint64_t start, uint64_t fileLength, bool shared)
    : stream_(stream),
      start_(start),
      fileEnd_(fileLength),
      readEnd_(fileLength),
      blockBytes_(BlockBytesFor(start, fileLength)),
      block_(static_cast<uint8_t*>(std::malloc(blockBytes_ + kReadablePastSpan))),
      blockStart_(start),
      blockEnd_(start),
      shared_(shared) {
    if (block_ != nullptr) ZeroPastHeld();
}

// A byte read past a span's end (kReadablePastSpan) is never one that nothing wrote. Only those
// past the bytes held are zeroed, not the whole block, which the reads fill: zeroing it cost a
// small file as much as its decoding.
void BlockReader::ZeroPastHeld() {
    std::memset(block_ + (blockEnd_ - blockStart_), 0, kReadablePastSpan);
}

BlockReader::~BlockReader() { std::free(block_); }

bool BlockReader::ReadsAgain(uint64_t end) const {
    if (!stream_.ForwardOnly()) return true;
    return blockStart_ == start_ && (blockEnd_ >= end || blockEnd_ >= fileEnd_);
}

const uint8_t* BlockReader::Held(uint64_t offset, uint32_t length, uint32_t* available) const {
    const uint64_t held = blockEnd_ < ReadEnd() ? blockEnd_ : ReadEnd();
    const uint64_t end = offset + length < held ? offset + length : held;
    *available = end > offset ? static_cast<uint32_t>(end - offset) : 0;
    return block_ + (offset - blockStart_);
}

// Reads on after the first kept bytes of the block, up to a full block or the end of reading.
void BlockReader::Fill(uint32_t kept) {
    blockEnd_ = blockStart_ + kept;
    if (blockEnd_ < ReadEnd()) {
        const uint64_t left = ReadEnd() - blockEnd_;
        const uint32_t room = blockBytes_ - kept;
        const uint32_t wanted = left < room ? static_cast<uint32_t>(left) : room;
        const std::size_t got = shared_ ? stream_.ReadShared(block_ + kept, wanted, blockEnd_)
                                        : stream_.Read(block_ + kept, 1, wanted);
        blockEnd_ += got;
        if (got < wanted) fileEnd_ = blockEnd_;
    }
    ZeroPastHeld();
}

// Reads on into the block, kept whole from the start and grown as needed, until it holds end.
bool BlockReader::HoldTo(uint64_t end) {
    if (blockStart_ != start_) return false;
    while (blockEnd_ < end && blockEnd_ < ReadEnd()) {
        const uint64_t held = blockEnd_ - blockStart_;
        if (held == blockBytes_) {
            if (blockBytes_ >= holdLimit_) return false;
            const uint64_t doubled = 2 * uint64_t{blockBytes_};
            const uint64_t grown = doubled < holdLimit_ ? doubled : holdLimit_;
            // grown is at most holdLimit_, which the decoder sets to 32 MiB: any size_t holds it.
            uint8_t* larger = static_cast<uint8_t*>(
                std::realloc(block_, static_cast<std::size_t>(grown + kReadablePastSpan)));
            if (larger == nullptr) {
                lost_ = true;  // what the block would have held will be wanted again
                return false;
            }
            // Every byte a loop may read past a span's end is one that was written.
            std::memset(larger + blockBytes_, 0,
                        static_cast<std::size_t>(grown + kReadablePastSpan - blockBytes_));
            block_ = larger;
            blockBytes_ = static_cast<uint32_t>(grown);
        }
        Fill(static_cast<uint32_t>(held));
    }
    return true;
}

const uint8_t* BlockReader::Forward(uint64_t offset, uint32_t length, uint32_t* available) {
    const bool beyond = offset + length > blockEnd_ && blockEnd_ < ReadEnd();
    if (beyond && !(holdLimit_ > 0 && HoldTo(offset + length))) {
        // A shared reader reads where it is asked: what it skips is not read.
        if (shared_ && offset > blockEnd_) {
            blockStart_ = offset;
            blockEnd_ = offset;
        }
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
    if (holdLimit_ > 0 && HoldTo(offset + length)) return Held(offset, length, available);
    const bool held = offset >= blockStart_ && (offset + length <= blockEnd_ || blockEnd_ >= fileEnd_);
    if (!held) {
        const uint64_t end = offset + length > blockEnd ? offset + length : blockEnd;
        uint64_t start = end > blockBytes_ ? end - blockBytes_ : 0;
        if (start > offset) start = offset;
        blockStart_ = start;
        blockEnd_ = start;
        if (shared_ || stream_.MoveTo(start)) {
            Fill(0);
        } else {
            lost_ = true;
        }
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
    if (!stream_.MoveTo(offset)) {
        lost_ = true;
        readEnd_ = offset;
    }
}

}  // namespace qbs

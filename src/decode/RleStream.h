// RLE8, RLE4 and OS/2 RLE24: the codes from the start of the pixel data to the end of the file.
// `(n, v)` with n > 0 is a run of n pixels, `0 0` ends the line, `0 1` the bitmap, `0 2 dx dy`
// jumps right and up, `0 n` (n >= 3) is n literal pixels padded to 16 bits. An RLE24 run's value
// is 3 bytes, B G R. The codes only ever move forward through the picture, so the pixels reach the
// tally in order with the unset stretches between them counted, not stored: a picture of any
// width costs no more memory than a small one.
#ifndef QBS_RLE_STREAM_H
#define QBS_RLE_STREAM_H

#include <cstdint>
#include <cstring>

#include "bitmap/BitmapHeaders.h"
#include "decode/BlockReader.h"
#include "decode/PictureTally.h"
#include "decode/PixelDecoder.h"

namespace qbs {

struct RleRead {
    bool truncated;      // the stream ended before an end of bitmap
    bool runPastRow;     // a pixel dropped past the row's stored size
    bool pastLastRow;    // a pixel dropped above the last row
};

// Decodes the stream into the tally, which takes the pixels in the stream's order.
RleRead DecodeRleStream(BlockReader& reader, const PixelFormat& format, uint32_t width,
                        uint32_t height, PictureTally& tally);

// Where the decoder stands before a code: all it needs to go on from there.
struct RleCursor {
    uint64_t offset;  // of the code in the file
    uint64_t x;       // from the row's left, past the row's end after a long run
    uint64_t row;     // in the stream's order, past the last row after codes above it
    uint64_t placed;  // pixels of the picture behind the cursor, set or counted unset
};

// What a decoder that only decodes is told of each code: nothing.
struct NoMarks {
    void AtCode(const RleCursor&) {}
    void AtEnd(uint64_t) {}
};

// Tally is PictureTally, or one that keeps some of the pixels; Marks is told where each code
// starts (NoMarks, or the top-down picture's plan).
template <typename Tally, typename Marks = NoMarks>
class RleDecoder {
public:
    RleDecoder(BlockReader& reader, const PixelFormat& format, uint32_t width, uint32_t height,
               Tally& tally, Marks& marks)
        : reader_(reader),
          encoding_(format.encoding),
          width_(width),
          height_(height),
          tally_(tally),
          marks_(marks),
          position_(format.pixelDataOffset) {
        const uint32_t bits = RleBitsPerPixel(encoding_);
        storedPixels_ = RowStride(width, bits) * 8 / bits;
    }

    // Goes on from a cursor an earlier pass marked; the reader must read from its offset.
    void StartAt(const RleCursor& at) {
        position_ = at.offset;
        x_ = at.x;
        row_ = at.row;
        placed_ = at.placed;
        next_ = nullptr;
        end_ = nullptr;
    }

    RleRead Decode() {
        RleRead read{true, false, false};
        for (;;) {
            marks_.AtCode(RleCursor{position_, x_, row_, placed_});
            // While the block holds the longest code, a code is read with no check per byte;
            // fewer bytes are the file's last, and each code is checked against them.
            if (static_cast<std::size_t>(end_ - next_) < kLongestCode) Refill();
            const uint8_t* code = next_;
            const std::size_t left = static_cast<std::size_t>(end_ - next_);
            if (left < 2) {
                Consume(left);
                break;
            }
            if (code[0] > 0) {
                const std::size_t bytes = encoding_ == PixelEncoding::kRle24 ? 4 : 2;
                if (left < bytes) {
                    Consume(left);
                    break;
                }
                RunOf(code[0], code + 1);
                Consume(bytes);
            } else if (code[1] == 0) {
                x_ = 0;
                ++row_;
                Consume(2);
            } else if (code[1] == 1) {
                Consume(2);
                read.truncated = false;
                break;
            } else if (code[1] == 2) {
                if (left < 4) {
                    Consume(left);
                    break;
                }
                x_ += code[2];
                row_ += code[3];
                Consume(4);
            } else if (!LiteralOf(code[1], code + 2, left - 2)) {
                Consume(left);
                break;
            }
        }
        marks_.AtEnd(position_);
        tally_.Unset(width_ * height_ - placed_);
        read.runPastRow = runPastRow_;
        read.pastLastRow = pastLastRow_;
        return read;
    }

private:
    // The longest code: a literal of 255 RLE24 pixels, 2 + 765 bytes and a byte of padding.
    static constexpr std::size_t kLongestCode = 768;

    void Refill() {
        uint32_t available = 0;
        next_ = reader_.Forward(position_, kMaxSpanBytes, &available);
        end_ = next_ + available;
    }

    void Consume(std::size_t bytes) {
        next_ += bytes;
        position_ += bytes;
    }

    // How many of count pixels from the cursor land in the picture; the rest are dropped, those
    // past the row's stored size and those above the last row with a word.
    uint32_t Land(uint32_t count) {
        if (count == 0) return 0;
        if (row_ >= height_) {
            pastLastRow_ = true;
            return 0;
        }
        if (x_ + count > storedPixels_) runPastRow_ = true;
        if (x_ >= width_) return 0;
        const uint64_t inside = width_ - x_;
        const uint32_t landed = inside < count ? static_cast<uint32_t>(inside) : count;
        const uint64_t at = row_ * width_ + x_;
        tally_.Unset(at - placed_);
        placed_ = at + landed;
        return landed;
    }

    // value: the run's index byte (RLE8), its two indices (RLE4, the high one first) or B, G, R.
    void RunOf(uint32_t count, const uint8_t* value) {
        const uint32_t landed = Land(count);
        if (encoding_ == PixelEncoding::kRle8) {
            tally_.IndexedRun(value[0], landed);
        } else if (encoding_ == PixelEncoding::kRle4) {
            tally_.PairRun(value[0], landed);
        } else {
            const uint8_t rgba[4] = {value[2], value[1], value[0], 255};
            tally_.Run(rgba, landed);
        }
        x_ += count;
    }

    // The literal's bytes are taken where they lie, left of them in the block. One cut short by
    // the end of the stream sets the pixels whose bytes are there (both of an RLE4 byte's) and
    // ends the stream; so does one whose padding is missing.
    bool LiteralOf(uint32_t count, const uint8_t* bytes, std::size_t left) {
        const std::size_t stored = encoding_ == PixelEncoding::kRle8   ? count
                                   : encoding_ == PixelEncoding::kRle4 ? (count + 1) / 2
                                                                       : 3 * std::size_t{count};
        uint32_t whole = count;
        if (left < stored) {
            whole = static_cast<uint32_t>(encoding_ == PixelEncoding::kRle8   ? left
                                          : encoding_ == PixelEncoding::kRle4 ? 2 * left
                                                                              : left / 3);
        }
        const uint32_t landed = Land(whole);
        if (encoding_ == PixelEncoding::kRle8) {
            tally_.IndexedPixels(bytes, landed);
        } else if (encoding_ == PixelEncoding::kRle4) {
            tally_.PackedPixels(bytes, landed);
        } else {
            tally_.BgrPixels(bytes, landed);
        }
        x_ += whole;
        const std::size_t padded = stored + stored % 2;
        if (left < padded) return false;
        Consume(2 + padded);
        return true;
    }

    BlockReader& reader_;
    PixelEncoding encoding_;
    uint64_t width_;
    uint64_t height_;
    uint64_t storedPixels_;
    Tally& tally_;
    Marks& marks_;
    uint64_t position_;
    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
    // The cursor: x from the row's left, rows in the stream's order. Neither ever goes back.
    uint64_t x_ = 0;
    uint64_t row_ = 0;
    uint64_t placed_ = 0;  // pixels of the picture behind the cursor, set or counted unset
    bool runPastRow_ = false;
    bool pastLastRow_ = false;
};

}  // namespace qbs

#endif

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
            uint8_t count = 0;
            uint8_t code = 0;
            if (!Next(count)) break;
            if (count > 0) {
                if (!RunOf(count)) break;
                continue;
            }
            if (!Next(code)) break;
            if (code == 0) {
                x_ = 0;
                ++row_;
            } else if (code == 1) {
                read.truncated = false;
                break;
            } else if (code == 2) {
                uint8_t dx = 0;
                uint8_t dy = 0;
                if (!Next(dx) || !Next(dy)) break;
                x_ += dx;
                row_ += dy;
            } else if (!LiteralOf(code)) {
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
    bool Next(uint8_t& byte) {
        if (next_ == end_) {
            uint32_t available = 0;
            next_ = reader_.Forward(position_, kMaxSpanBytes, &available);
            end_ = next_ + available;
            if (available == 0) return false;
        }
        byte = *next_++;
        ++position_;
        return true;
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

    bool RunOf(uint8_t count) {
        uint8_t value[3] = {0, 0, 0};
        if (!Next(value[0])) return false;
        if (encoding_ == PixelEncoding::kRle24 && (!Next(value[1]) || !Next(value[2]))) return false;
        const uint32_t landed = Land(count);
        if (encoding_ == PixelEncoding::kRle8) {
            tally_.IndexedRun(value[0], landed);
        } else if (encoding_ == PixelEncoding::kRle4) {
            // The two nibbles alternate, the high one first.
            for (uint32_t i = 0; i < landed; ++i) {
                indices_[i] = static_cast<uint8_t>(i % 2 == 0 ? value[0] >> 4 : value[0] & 0x0F);
            }
            tally_.IndexedPixels(indices_, landed);
        } else {
            const uint8_t rgba[4] = {value[2], value[1], value[0], 255};
            tally_.Run(rgba, landed);
        }
        x_ += count;
        return true;
    }

    // A literal cut short by the end of the stream sets the pixels whose bytes are there.
    bool LiteralOf(uint8_t count) {
        if (encoding_ == PixelEncoding::kRle8 && end_ - next_ >= count) {
            // The whole literal is in the block: its indices are counted where they are.
            const uint8_t* indices = next_;
            next_ += count;
            position_ += count;
            tally_.IndexedPixels(indices, Land(count));
            x_ += count;
            uint8_t padding = 0;
            return count % 2 == 0 || Next(padding);
        }
        uint32_t got = 0;
        uint32_t bytes = 0;
        bool whole = true;
        while (got < count && whole) {
            uint8_t byte = 0;
            if (encoding_ == PixelEncoding::kRle8) {
                whole = Next(byte);
                if (whole) indices_[got++] = byte;
                ++bytes;
            } else if (encoding_ == PixelEncoding::kRle4) {
                whole = Next(byte);
                if (whole) {
                    indices_[got++] = static_cast<uint8_t>(byte >> 4);
                    if (got < count) indices_[got++] = static_cast<uint8_t>(byte & 0x0F);
                }
                ++bytes;
            } else {
                uint8_t bgr[3] = {0, 0, 0};
                whole = Next(bgr[0]) && Next(bgr[1]) && Next(bgr[2]);
                if (whole) {
                    uint8_t* out = rgba_ + 4 * std::size_t{got++};
                    out[0] = bgr[2];
                    out[1] = bgr[1];
                    out[2] = bgr[0];
                    out[3] = 255;
                }
                bytes += 3;
            }
        }
        const uint32_t landed = Land(got);
        if (encoding_ == PixelEncoding::kRle24) {
            tally_.Pixels(rgba_, landed);
        } else {
            tally_.IndexedPixels(indices_, landed);
        }
        x_ += got;
        if (!whole) return false;
        uint8_t padding = 0;
        return bytes % 2 == 0 || Next(padding);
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
    uint8_t indices_[255];
    uint8_t rgba_[255 * 4];
};

}  // namespace qbs

#endif

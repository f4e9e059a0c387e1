#include "decode/UncompressedRows.h"

#include <cstring>
#include <new>

#include "bitmap/BitmapHeaders.h"
#include "decode/MaskChannel.h"

namespace qbs {

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

// Turns the bytes of up to kChunkPixels pixels into what the tally takes; one loop per depth.
class ChunkConverter {
public:
    explicit ChunkConverter(const PixelFormat& format)
        : bits_(format.bitsPerPixel),
          red_(format.redMask, 0),
          green_(format.greenMask, 0),
          blue_(format.blueMask, 0),
          alpha_(format.alphaMask, 255),
          tabled_(red_.tabled() && green_.tabled() && blue_.tabled() && alpha_.tabled()) {}

    void Convert(const uint8_t* bytes, uint32_t count, PictureTally& tally) {
        switch (bits_) {
            case 8: tally.IndexedPixels(bytes, count); return;
            case 1: case 2: case 4: tally.PackedPixels(bytes, count); return;
            case 24: FromBgr(bytes, count); break;
            case 16: tabled_ ? FromMasked<2, true>(bytes, count) : FromMasked<2, false>(bytes, count); break;
            default: tabled_ ? FromMasked<4, true>(bytes, count) : FromMasked<4, false>(bytes, count); break;
        }
        tally.Pixels(rgba_, count);
    }

private:
    // On a little-endian machine a pixel is one 4-byte load and one store: its fourth byte, the
    // next pixel's blue, is replaced by the alpha. The last pixel's fourth byte may be past the
    // bytes given, so it goes byte by byte, as every pixel does elsewhere.
    void FromBgr(const uint8_t* bytes, uint32_t count) {
        const uint32_t whole = kLittleEndian && count > 0 ? count - 1 : 0;
        for (uint32_t i = 0; i < whole; ++i) {
            uint32_t v;
            std::memcpy(&v, bytes + 3 * std::size_t{i}, 4);
            const uint32_t rgba =
                (v >> 16 & 0xFFu) | (v & 0xFF00u) | (v & 0xFFu) << 16 | 0xFF000000u;
            std::memcpy(rgba_ + 4 * std::size_t{i}, &rgba, 4);
        }
        for (uint32_t i = whole; i < count; ++i) {
            const uint8_t* bgr = bytes + 3 * std::size_t{i};
            uint8_t* out = rgba_ + 4 * std::size_t{i};
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
            out[3] = 255;
        }
    }

    template <uint32_t kBytes, bool kTabled>
    void FromMasked(const uint8_t* bytes, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* in = bytes + kBytes * std::size_t{i};
            uint32_t pixel = uint32_t{in[0]} | uint32_t{in[1]} << 8;
            if (kBytes == 4) pixel |= uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
            uint8_t* out = rgba_ + 4 * std::size_t{i};
            if (kTabled) {
                out[0] = red_.FromTable(pixel);
                out[1] = green_.FromTable(pixel);
                out[2] = blue_.FromTable(pixel);
                out[3] = alpha_.FromTable(pixel);
            } else {
                out[0] = red_.Scaled(pixel);
                out[1] = green_.Scaled(pixel);
                out[2] = blue_.Scaled(pixel);
                out[3] = alpha_.Scaled(pixel);
            }
        }
    }

    uint32_t bits_;
    MaskChannel red_, green_, blue_, alpha_;
    bool tabled_;
    uint8_t rgba_[kChunkPixels * 4];
};

class RowReader {
public:
    RowReader(BlockReader& reader, const PixelFormat& format, uint32_t width, bool backward,
              PictureTally& tally)
        : reader_(reader),
          bits_(format.bitsPerPixel),
          width_(width),
          tally_(tally),
          backward_(backward) {}

    bool cutShort() const { return cutShort_; }

    // Chunks start on whole bytes: kChunkPixels is a multiple of 8.
    void Row(uint64_t rowStart, ChunkConverter& converter) {
        const uint64_t rowEnd = rowStart + (uint64_t{width_} * bits_ + 7) / 8;
        for (uint32_t x = 0; x < width_;) {
            const uint32_t count = width_ - x < kChunkPixels ? width_ - x : kChunkPixels;
            const uint64_t offset = rowStart + uint64_t{x} * bits_ / 8;
            const uint32_t length = static_cast<uint32_t>((uint64_t{count} * bits_ + 7) / 8);
            uint32_t available = 0;
            const uint8_t* bytes = backward_ ? reader_.Backward(offset, length, rowEnd, &available)
                                             : reader_.Forward(offset, length, &available);
            if (available == length) {
                converter.Convert(bytes, count, tally_);
                x += count;
                continue;
            }
            const uint32_t whole = static_cast<uint32_t>(uint64_t{available} * 8 / bits_);
            if (whole > 0) converter.Convert(bytes, whole, tally_);
            tally_.Unset(width_ - x - whole);
            cutShort_ = true;
            return;
        }
    }

private:
    BlockReader& reader_;
    uint32_t bits_;
    uint32_t width_;
    PictureTally& tally_;
    bool backward_;
    bool cutShort_ = false;
};

}  // namespace

RowsRead DecodeUncompressedRows(BlockReader& reader, const PixelFormat& format, uint32_t width,
                                uint32_t height, bool backward, PictureTally& tally) {
    const uint64_t stride = RowStride(width, format.bitsPerPixel);
    const uint64_t start = format.pixelDataOffset;
    // Rows that start past the file's end hold no byte: counted unset at once, however many.
    uint64_t rowsInFile = 0;
    if (start < format.fileLength) {
        const uint64_t bytes = format.fileLength - start;
        rowsInFile = bytes / stride + (bytes % stride != 0 ? 1 : 0);
        if (rowsInFile > height) rowsInFile = height;
    }
    const uint64_t rowsMissing = height - rowsInFile;

    RowReader rows(reader, format, width, backward, tally);
    // 16 KiB of buffers: on the heap, so that small stacks (wasm) need not hold them.
    ChunkConverter* converter = new (std::nothrow) ChunkConverter(format);
    if (converter == nullptr) return {false, false};
    if (!backward) {
        // Read forward, the first row cut short is the file's end: every row after it is unset,
        // also where the length given was more than the file holds (a stream without a length).
        uint64_t row = 0;
        while (row < rowsInFile && !rows.cutShort()) rows.Row(start + row++ * stride, *converter);
        tally.Unset((height - row) * width);
    } else {
        tally.Unset(rowsMissing * width);
        for (uint64_t row = rowsInFile; row-- > 0;) rows.Row(start + row * stride, *converter);
    }
    delete converter;
    return {!reader.lost(), rows.cutShort() || rowsMissing > 0};
}

}  // namespace qbs

#include "decode/UncompressedRows.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "bitmap/BitmapHeaders.h"
#include "decode/Kernels.h"
#include "decode/MaskChannel.h"

namespace qbs {

namespace {

// Turns the bytes of up to kChunkPixels pixels into what the tally takes; one route per depth, and
// at 16 and 32 bits the fastest the masks allow.
class ChunkConverter {
public:
    explicit ChunkConverter(const PixelFormat& format)
        : kernels_(ActiveKernels()),
          bits_(format.bitsPerPixel),
          channels_{{format.redMask, 0}, {format.greenMask, 0}, {format.blueMask, 0}, {format.alphaMask, 255}} {
        tabled_ = true;
        shuffled_ = bits_ == 32;
        lanes_ = bits_ == 16;
        for (uint32_t c = 0; c < 4; ++c) {
            const MaskChannel& channel = channels_[c];
            tabled_ = tabled_ && channel.tabled();
            lanes_ = lanes_ && channel.FindLanes16(&lanes16_[c]);
            // A channel without a mask takes no byte: the fill gives it.
            const int byte = channel.WholeByte();
            shuffled_ = shuffled_ && (channel.absent() || byte >= 0);
            shuffle_.fill[c] = channel.absent() ? channel.absentValue() : 0;
            for (uint32_t pixel = 0; pixel < 4; ++pixel) {
                shuffle_.control[4 * pixel + c] =
                    byte < 0 ? 0x80 : static_cast<uint8_t>(4 * pixel + static_cast<uint32_t>(byte));
            }
        }
    }

    void Convert(const uint8_t* bytes, uint32_t count, PictureTally& tally) {
        switch (bits_) {
            case 8: tally.IndexedPixels(bytes, count); return;
            case 1: case 2: case 4: tally.PackedPixels(bytes, count); return;
            case 24: kernels_.expandBgr(bytes, count, rgba_); break;
            case 16:
                if (lanes_) {
                    kernels_.scaleMasked16(bytes, count, lanes16_, rgba_);
                } else {
                    tabled_ ? FromMasked<2, true>(bytes, count) : FromMasked<2, false>(bytes, count);
                }
                tally.Pixels16(bytes, rgba_, count);
                return;
            default:
                if (shuffled_) {
                    kernels_.shuffleWords(bytes, count, shuffle_, rgba_);
                } else {
                    tabled_ ? FromMasked<4, true>(bytes, count) : FromMasked<4, false>(bytes, count);
                }
                break;
        }
        tally.Pixels(rgba_, count);
    }

private:
    template <uint32_t kBytes, bool kTabled>
    void FromMasked(const uint8_t* bytes, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* in = bytes + kBytes * std::size_t{i};
            uint32_t pixel = uint32_t{in[0]} | uint32_t{in[1]} << 8;
            if (kBytes == 4) pixel |= uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
            uint8_t* out = rgba_ + 4 * std::size_t{i};
            for (uint32_t c = 0; c < 4; ++c) {
                out[c] = kTabled ? channels_[c].FromTable(pixel) : channels_[c].Scaled(pixel);
            }
        }
    }

    const Kernels& kernels_;
    uint32_t bits_;
    MaskChannel channels_[4];  // R, G, B, A
    bool tabled_;
    bool shuffled_;  // 32 bits whose masks take whole bytes: a byte shuffle
    bool lanes_;     // 16 bits whose channels scale in 16-bit lanes
    WordShuffle shuffle_;
    Channel16 lanes16_[4];
    // On a cache line's start: a 4-byte pixel never straddles two lines, and the color set's
    // loads of it do not wait on split ones (it took a 24-bit noise decoding from 1.35 to 1.05
    // times its floor).
    alignas(64) uint8_t rgba_[kChunkPixels * 4];
};

// For a tally that only counts: the palette indices as ever, for those past the palette; pixels of
// other depths, whose colors cannot be faults, only as a count. It needs none of the masks' set-up
// nor a buffer, which cost a small file more than its reading.
class CountingConverter {
public:
    explicit CountingConverter(const PixelFormat& format) : bits_(format.bitsPerPixel) {}

    void Convert(const uint8_t* bytes, uint32_t count, PictureTally& tally) const {
        if (bits_ == 8) {
            tally.IndexedPixels(bytes, count);
        } else if (bits_ < 8) {
            tally.PackedPixels(bytes, count);
        } else {
            tally.Counted(count);
        }
    }

private:
    uint32_t bits_;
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
    template <typename Converter>
    void Row(uint64_t rowStart, Converter& converter) {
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

// Rows that start past the file's end hold no byte: counted unset at once, however many.
uint64_t RowsInFile(const PixelFormat& format, uint64_t stride, uint32_t height) {
    const uint64_t start = format.pixelDataOffset;
    if (start >= format.fileLength) return 0;
    const uint64_t bytes = format.fileLength - start;
    const uint64_t rows = bytes / stride + (bytes % stride != 0 ? 1 : 0);
    return rows < height ? rows : height;
}

template <typename Converter>
RowsRead ReadRows(BlockReader& reader, const PixelFormat& format, uint32_t width, uint32_t height,
                  bool backward, PictureTally& tally, Converter& converter) {
    const uint64_t stride = RowStride(width, format.bitsPerPixel);
    const uint64_t start = format.pixelDataOffset;
    const uint64_t rowsInFile = RowsInFile(format, stride, height);
    const uint64_t rowsMissing = height - rowsInFile;

    RowReader rows(reader, format, width, backward, tally);
    if (!backward) {
        // Read forward, the first row cut short is the file's end: every row after it is unset,
        // also where the length given was more than the file holds (a stream without a length).
        uint64_t row = 0;
        while (row < rowsInFile && !rows.cutShort()) rows.Row(start + row++ * stride, converter);
        tally.Unset((height - row) * width);
    } else {
        tally.Unset(rowsMissing * width);
        for (uint64_t row = rowsInFile; row-- > 0;) rows.Row(start + row * stride, converter);
    }
    return {!reader.lost(), rows.cutShort() || rowsMissing > 0};
}

// For a tally that counts alone (countsAlone): the rows' bytes read through in whole spans, as
// the rows would read them, in the file's order whichever way its rows run; the pixels set are
// the rows the bytes fill and, of a row cut short, the pixels whose bytes are all there. A row
// at a time cost a small file as much as its reading.
RowsRead CountRows(BlockReader& reader, const PixelFormat& format, uint32_t width,
                   uint32_t height, PictureTally& tally) {
    const uint64_t stride = RowStride(width, format.bitsPerPixel);
    const uint64_t start = format.pixelDataOffset;
    const uint64_t rows = RowsInFile(format, stride, height);
    // With no length known (a pipe) every row counts as in the file, and their end may pass what
    // an offset holds: reading stops where the stream does.
    const uint64_t end = rows > (UINT64_MAX - start) / stride ? UINT64_MAX : start + rows * stride;
    uint64_t offset = start;
    while (offset < end) {
        const uint32_t length = end - offset < kMaxSpanBytes ? static_cast<uint32_t>(end - offset)
                                                             : kMaxSpanBytes;
        uint32_t available = 0;
        reader.Forward(offset, length, &available);
        offset += available;
        if (available < length) break;
    }
    const uint64_t bytes = offset - start;
    const uint64_t whole = bytes / stride;
    uint64_t set = whole * width;
    if (whole < height) {
        const uint64_t partial = (bytes % stride) * 8 / format.bitsPerPixel;
        set += partial < width ? partial : width;
    }
    const uint64_t pixels = uint64_t{width} * height;
    tally.Counted(set);
    tally.Unset(pixels - set);
    return {!reader.lost(), set < pixels};
}

}  // namespace

RowsRead DecodeRowBand(BlockReader& reader, const PixelFormat& format, uint32_t width,
                       uint32_t height, uint64_t first, uint64_t count, PictureTally& tally) {
    const uint64_t stride = RowStride(width, format.bitsPerPixel);
    const bool topDown = format.height < 0;
    RowReader rows(reader, format, width, topDown, tally);
    ChunkConverter* converter = new (std::nothrow) ChunkConverter(format);
    if (converter == nullptr) return {false, false};
    uint64_t row = first;
    while (row < first + count && !rows.cutShort()) {
        const uint64_t fileRow = topDown ? height - 1 - row : row;
        rows.Row(format.pixelDataOffset + fileRow * stride, *converter);
        ++row;
    }
    tally.Unset((first + count - row) * width);
    delete converter;
    return {!reader.lost(), rows.cutShort()};
}

RowsRead DecodeUncompressedRows(BlockReader& reader, const PixelFormat& format, uint32_t width,
                                uint32_t height, bool backward, PictureTally& tally) {
    if (tally.countsAlone()) return CountRows(reader, format, width, height, tally);
    if (tally.countsOnly()) {
        CountingConverter counting(format);
        return ReadRows(reader, format, width, height, backward, tally, counting);
    }
    // 16 KiB of buffers: on the heap, so that small stacks (wasm) need not hold them.
    ChunkConverter* converter = new (std::nothrow) ChunkConverter(format);
    if (converter == nullptr) return {false, false};
    const RowsRead read = ReadRows(reader, format, width, height, backward, tally, *converter);
    delete converter;
    return read;
}

}  // namespace qbs

#include "decode/RleStream.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "decode/BlockReader.h"
#include "decode/RgbaHash.h"

namespace qbs {

namespace {

// Tally is PictureTally, or a Band that keeps only some rows' pixels.
template <typename Tally>
class RleDecoder {
public:
    RleDecoder(BitmapStream& bitmap, const PixelFormat& format, uint32_t width, uint32_t height,
               Tally& tally)
        : reader_(bitmap, format.pixelDataOffset, format.fileLength),
          encoding_(format.encoding),
          width_(width),
          height_(height),
          tally_(tally),
          position_(format.pixelDataOffset) {
        const uint64_t bits = encoding_ == PixelEncoding::kRle4 ? 4 : encoding_ == PixelEncoding::kRle8 ? 8 : 24;
        const uint64_t stride = (uint64_t{width} * bits + 31) / 32 * 4;
        storedPixels_ = stride * 8 / bits;
    }

    bool ready() const { return reader_.ready(); }

    RleRead Decode() {
        RleRead read{true, true, false, false};
        for (;;) {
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
        tally_.Unset(uint64_t{width_} * height_ - placed_);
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

    BlockReader reader_;
    PixelEncoding encoding_;
    uint64_t width_;
    uint64_t height_;
    uint64_t storedPixels_;
    Tally& tally_;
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

// The pixels of a band of rows, in the stream's order, into a block of RGBA: the rest of the
// picture passes through it uncounted.
class Band {
public:
    Band(const PixelFormat& format, uint64_t width, uint8_t* rgba) : width_(width), rgba_(rgba) {
        for (uint32_t i = 0; i < kMaxPaletteColors; ++i) {
            const bool inPalette = i < format.paletteColors;
            lut_[i][0] = inPalette ? format.palette[i].red : 0;
            lut_[i][1] = inPalette ? format.palette[i].green : 0;
            lut_[i][2] = inPalette ? format.palette[i].blue : 0;
            lut_[i][3] = 255;
        }
    }

    // Rows [first, first + rows) of the stream, their pixels unset to begin with.
    void Start(uint64_t first, uint64_t rows) {
        first_ = first * width_;
        end_ = (first + rows) * width_;
        placed_ = 0;
        std::memset(rgba_, 0, 4 * (end_ - first_));
    }

    void Unset(uint64_t count) { placed_ += count; }
    void IndexedRun(uint8_t index, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Put(lut_[index]);
    }
    void IndexedPixels(const uint8_t* indices, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Put(lut_[indices[i]]);
    }
    void Run(const uint8_t rgba[4], uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Put(rgba);
    }
    void Pixels(const uint8_t* rgba, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Put(rgba + 4 * std::size_t{i});
    }

private:
    void Put(const uint8_t* rgba) {
        if (placed_ >= first_ && placed_ < end_) std::memcpy(rgba_ + 4 * (placed_ - first_), rgba, 4);
        ++placed_;
    }

    uint64_t width_;
    uint8_t* rgba_;
    uint64_t first_ = 0, end_ = 0;  // the band, in pixels from the stream's first
    uint64_t placed_ = 0;
    uint8_t lut_[kMaxPaletteColors][4];
};

// The most bytes of RGBA a band of rows holds, and the most passes over the stream.
constexpr uint64_t kBandBytes = uint64_t{1} << 20;
constexpr uint64_t kMaxBands = 64;

}  // namespace

RleRead DecodeRleStream(BitmapStream& bitmap, const PixelFormat& format, uint32_t width,
                        uint32_t height, PictureTally& tally) {
    RleDecoder<PictureTally> decoder(bitmap, format, width, height, tally);
    if (!decoder.ready()) return {false, false, false, false};
    return decoder.Decode();
}

bool HashTopDownRle(BitmapStream& bitmap, const PixelFormat& format, uint32_t width,
                    uint32_t height, RowSink* sink, uint64_t* high, uint64_t* low,
                    bool* outOfMemory) {
    const uint64_t rowBytes = 4 * uint64_t{width};
    if (rowBytes > kBandBytes) return false;
    const uint64_t rowsPerBand = kBandBytes / rowBytes;
    if ((height + rowsPerBand - 1) / rowsPerBand > kMaxBands) return false;
    const uint64_t bandRows = rowsPerBand < height ? rowsPerBand : height;
    uint8_t* rgba = static_cast<uint8_t*>(std::malloc(bandRows * rowBytes));
    Band* band = rgba == nullptr ? nullptr : new (std::nothrow) Band(format, width, rgba);
    bool hashed = band != nullptr;
    RgbaHash hash;
    // The stream's last rows are the picture's bottom ones: bands from the stream's end back.
    for (uint64_t end = height; hashed && end > 0;) {
        const uint64_t first = end > bandRows ? end - bandRows : 0;
        band->Start(first, end - first);
        RleDecoder<Band> decoder(bitmap, format, width, height, *band);
        if (!decoder.ready()) {
            hashed = false;
            break;
        }
        (void)decoder.Decode();
        for (uint64_t row = end; row-- > first;) {
            const uint8_t* pixels = rgba + (row - first) * rowBytes;
            hash.Add(pixels, static_cast<std::size_t>(rowBytes));
            if (sink != nullptr) sink->Row(static_cast<uint32_t>(row), 0, pixels, width);
        }
        end = first;
    }
    delete band;
    std::free(rgba);
    if (hashed) hash.Digest(high, low);
    *outOfMemory = !hashed;  // every other way not to hash returned above
    return hashed;
}

}  // namespace qbs

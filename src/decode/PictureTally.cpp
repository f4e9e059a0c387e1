#include "decode/PictureTally.h"

#include <cstdlib>
#include <cstring>

namespace qbs {

PictureTally::PictureTally(const PixelFormat& format, uint32_t width, uint32_t height,
                           bool ordered, RowSink* sink)
    : width_(width),
      height_(height),
      sink_(ordered ? sink : nullptr),
      hashing_(ordered && uint64_t{width} * height <= kMaxHashedPixels),
      passing_(hashing_ || sink_ != nullptr),
      paletteColors_(format.paletteColors < kMaxPaletteColors ? format.paletteColors
                                                              : kMaxPaletteColors),
      packedBits_(format.bitsPerPixel == 1 || format.bitsPerPixel == 2 || format.bitsPerPixel == 4
                      ? format.bitsPerPixel
                      : 8),
      rgba_(static_cast<uint8_t*>(std::malloc(kChunkPixels * 4 + 256 * 32))),
      expanded_(rgba_ == nullptr ? nullptr : rgba_ + kChunkPixels * 4),
      lut_(format) {}

PictureTally::~PictureTally() { std::free(rgba_); }

void PictureTally::Pixels(const uint8_t* rgba, uint32_t count) {
    // At most kChunkPixels of 255 each: the sums fit 32 bits.
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    uint8_t lowestAlpha = 255;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* pixel = rgba + 4 * std::size_t{i};
        red += pixel[0];
        green += pixel[1];
        blue += pixel[2];
        alpha += pixel[3];
        lowestAlpha = pixel[3] < lowestAlpha ? pixel[3] : lowestAlpha;
    }
    colors_.InsertPixels(rgba, count);
    red_ += red;
    green_ += green;
    blue_ += blue;
    alpha_ += alpha;
    alphaUsed_ = alphaUsed_ || lowestAlpha < 255;
    directPixels_ += count;
    if (!passing_) return;
    if (staged_ == 0) {
        DeliverDirectly(rgba, count);
    } else {
        std::memcpy(Stage(count), rgba, 4 * std::size_t{count});
        Commit(count);
    }
}

void PictureTally::IndexedPixels(const uint8_t* indices, uint32_t count) {
    if (!passing_) {
        CountIndices(indices, count);
        return;
    }
    // Counted and turned into colors in one pass: each index is loaded once.
    uint8_t* out = Stage(count);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint8_t a = indices[i], b = indices[i + 1], c = indices[i + 2], d = indices[i + 3];
        ++indexCounts_[0][a];
        ++indexCounts_[1][b];
        ++indexCounts_[2][c];
        ++indexCounts_[3][d];
        std::memcpy(out + 4 * std::size_t{i}, lut_[a], 4);
        std::memcpy(out + 4 * std::size_t{i} + 4, lut_[b], 4);
        std::memcpy(out + 4 * std::size_t{i} + 8, lut_[c], 4);
        std::memcpy(out + 4 * std::size_t{i} + 12, lut_[d], 4);
    }
    for (; i < count; ++i) {
        ++indexCounts_[0][indices[i]];
        std::memcpy(out + 4 * std::size_t{i}, lut_[indices[i]], 4);
    }
    Commit(count);
}

void PictureTally::CountIndices(const uint8_t* indices, uint32_t count) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        ++indexCounts_[0][indices[i]];
        ++indexCounts_[1][indices[i + 1]];
        ++indexCounts_[2][indices[i + 2]];
        ++indexCounts_[3][indices[i + 3]];
    }
    for (; i < count; ++i) ++indexCounts_[0][indices[i]];
}

// A copy of a size known here is a few moves; one of a size known only at run time is a call.
template <uint32_t kPerByte>
void PictureTally::ExpandInto(const uint8_t* bytes, uint32_t count, uint8_t* out) const {
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(out + 4 * kPerByte * std::size_t{i}, expanded_ + 32 * std::size_t{bytes[i]},
                    4 * kPerByte);
    }
}

void PictureTally::PackedPixels(const uint8_t* bytes, uint32_t count) {
    const uint32_t perByte = 8 / packedBits_;
    const uint32_t whole = count / perByte;
    const uint32_t valueMask = (1u << packedBits_) - 1;
    uint32_t i = 0;
    for (; i + 4 <= whole; i += 4) {
        ++byteCounts_[0][bytes[i]];
        ++byteCounts_[1][bytes[i + 1]];
        ++byteCounts_[2][bytes[i + 2]];
        ++byteCounts_[3][bytes[i + 3]];
    }
    for (; i < whole; ++i) ++byteCounts_[0][bytes[i]];
    for (uint32_t j = whole * perByte; j < count; ++j) {
        const uint32_t shift = 8 - packedBits_ * (j % perByte + 1);
        ++indexCounts_[0][(bytes[whole] >> shift) & valueMask];
    }
    if (!passing_) return;
    if (!expandedReady_) ExpandBytes();
    uint8_t* out = Stage(count);
    switch (perByte) {
        case 8: ExpandInto<8>(bytes, whole, out); break;
        case 4: ExpandInto<4>(bytes, whole, out); break;
        default: ExpandInto<2>(bytes, whole, out); break;
    }
    for (uint32_t j = whole * perByte; j < count; ++j) {
        const uint32_t shift = 8 - packedBits_ * (j % perByte + 1);
        std::memcpy(out + 4 * std::size_t{j}, lut_[(bytes[whole] >> shift) & valueMask], 4);
    }
    Commit(count);
}

void PictureTally::ExpandBytes() {
    const uint32_t perByte = 8 / packedBits_;
    const uint32_t valueMask = (1u << packedBits_) - 1;
    for (uint32_t byte = 0; byte < 256; ++byte) {
        for (uint32_t j = 0; j < perByte; ++j) {
            const uint32_t shift = 8 - packedBits_ * (j + 1);
            std::memcpy(expanded_ + 32 * byte + 4 * j, lut_[(byte >> shift) & valueMask], 4);
        }
    }
    expandedReady_ = true;
}

void PictureTally::IndexedRun(uint8_t index, uint32_t count) {
    indexCounts_[0][index] += count;
    if (!passing_) return;
    uint8_t* out = Stage(count);
    for (uint32_t i = 0; i < count; ++i) std::memcpy(out + 4 * std::size_t{i}, lut_[index], 4);
    Commit(count);
}

void PictureTally::Run(const uint8_t rgba[4], uint32_t count) {
    if (count == 0) return;
    red_ += uint64_t{rgba[0]} * count;
    green_ += uint64_t{rgba[1]} * count;
    blue_ += uint64_t{rgba[2]} * count;
    alpha_ += uint64_t{rgba[3]} * count;
    alphaUsed_ = alphaUsed_ || rgba[3] < 255;
    colors_.Insert(uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2]);
    directPixels_ += count;
    if (!passing_) return;
    uint8_t* out = Stage(count);
    for (uint32_t i = 0; i < count; ++i) std::memcpy(out + 4 * std::size_t{i}, rgba, 4);
    Commit(count);
}

void PictureTally::Unset(uint64_t count) {
    unset_ += count;
    if (passing_) DeliverUnset(count);
}

// Pixels for the hash and the sink gather in the staging block, so that short RLE runs reach them
// in long pieces. With a sink, a piece never spans rows: the block is flushed at each row's end.
// The decoders never hand over pixels across a row's end; only unset stretches span rows.
uint8_t* PictureTally::Stage(uint32_t count) {
    if (staged_ + count > kChunkPixels) Flush();
    if (staged_ == 0) {
        stagedRow_ = row_;
        stagedX_ = x_;
    }
    return rgba_ + 4 * std::size_t{staged_};
}

void PictureTally::Commit(uint32_t count) {
    staged_ += count;
    Advance(count);
}

void PictureTally::Advance(uint32_t count) {
    x_ += count;
    if (x_ != width_) return;
    x_ = 0;
    ++row_;
    if (sink_ != nullptr) Flush();
}

void PictureTally::Flush() {
    if (staged_ == 0) return;
    if (hashing_) hash_.Add(rgba_, 4 * std::size_t{staged_});
    if (sink_ != nullptr) {
        sink_->Row(static_cast<uint32_t>(height_ - 1 - stagedRow_), stagedX_, rgba_, staged_);
    }
    staged_ = 0;
}

// Past an empty staging block: the pixels go on from where they are, not copied.
void PictureTally::DeliverDirectly(const uint8_t* rgba, uint32_t count) {
    if (count == 0) return;
    if (hashing_) hash_.Add(rgba, 4 * std::size_t{count});
    if (sink_ != nullptr) sink_->Row(static_cast<uint32_t>(height_ - 1 - row_), x_, rgba, count);
    Advance(count);
}

void PictureTally::DeliverUnset(uint64_t count) {
    static const uint8_t kZeros[kChunkPixels * 4] = {};
    while (count > 0) {
        uint32_t piece = count < kChunkPixels ? static_cast<uint32_t>(count) : kChunkPixels;
        if (sink_ != nullptr && piece > width_ - x_) piece = width_ - x_;
        if (piece <= 256) {
            std::memset(Stage(piece), 0, 4 * std::size_t{piece});
            Commit(piece);
        } else {
            Flush();
            DeliverDirectly(kZeros, piece);
        }
        count -= piece;
    }
}

void PictureTally::Finish(DecodedFacts& facts) {
    const uint32_t perByte = 8 / packedBits_;
    const uint32_t valueMask = (1u << packedBits_) - 1;
    for (uint32_t byte = 0; byte < 256 && packedBits_ < 8; ++byte) {
        const uint64_t count = byteCounts_[0][byte] + byteCounts_[1][byte] + byteCounts_[2][byte] +
                               byteCounts_[3][byte];
        if (count == 0) continue;
        for (uint32_t j = 0; j < perByte; ++j) {
            indexCounts_[0][(byte >> (8 - packedBits_ * (j + 1))) & valueMask] += count;
        }
    }
    uint64_t indexed = 0;
    for (uint32_t i = 0; i < kMaxPaletteColors; ++i) {
        const uint64_t count = indexCounts_[0][i] + indexCounts_[1][i] + indexCounts_[2][i] +
                               indexCounts_[3][i];
        if (count == 0) continue;
        indexed += count;
        red_ += count * lut_[i][0];
        green_ += count * lut_[i][1];
        blue_ += count * lut_[i][2];
        alpha_ += count * 255;
        colors_.Insert(uint32_t{lut_[i][0]} << 16 | uint32_t{lut_[i][1]} << 8 | lut_[i][2]);
        if (i >= paletteColors_) facts.paletteIndexOutOfRange = true;
    }
    facts.pixelsSet = directPixels_ + indexed;
    facts.pixelsUnset = unset_;
    facts.distinctColors = colors_.Count();
    facts.alphaUsed = alphaUsed_;
    if (facts.pixelsSet > 0) {
        const double set = static_cast<double>(facts.pixelsSet);
        facts.averageRed = static_cast<double>(red_) / set;
        facts.averageGreen = static_cast<double>(green_) / set;
        facts.averageBlue = static_cast<double>(blue_) / set;
        facts.averageAlpha = static_cast<double>(alpha_) / set;
    }
    Flush();
    facts.hashed = hashing_;
    if (hashing_) hash_.Digest(&facts.hashHigh, &facts.hashLow);
}

}  // namespace qbs

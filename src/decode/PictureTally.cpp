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
      rgba_(static_cast<uint8_t*>(std::malloc(kChunkPixels * 4))) {
    for (uint32_t i = 0; i < kMaxPaletteColors; ++i) {
        const bool inPalette = i < paletteColors_;
        lut_[i][0] = inPalette ? format.palette[i].red : 0;
        lut_[i][1] = inPalette ? format.palette[i].green : 0;
        lut_[i][2] = inPalette ? format.palette[i].blue : 0;
        lut_[i][3] = 255;
    }
}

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
        colors_.Insert(uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2]);
    }
    red_ += red;
    green_ += green;
    blue_ += blue;
    alpha_ += alpha;
    alphaUsed_ = alphaUsed_ || lowestAlpha < 255;
    directPixels_ += count;
    if (passing_) Deliver(rgba, count);
}

void PictureTally::IndexedPixels(const uint8_t* indices, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) ++indexCounts_[indices[i]];
    if (!passing_) return;
    for (uint32_t i = 0; i < count; ++i) std::memcpy(rgba_ + 4 * std::size_t{i}, lut_[indices[i]], 4);
    Deliver(rgba_, count);
}

void PictureTally::IndexedRun(uint8_t index, uint32_t count) {
    indexCounts_[index] += count;
    if (!passing_) return;
    for (uint32_t i = 0; i < count; ++i) std::memcpy(rgba_ + 4 * std::size_t{i}, lut_[index], 4);
    Deliver(rgba_, count);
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
    for (uint32_t i = 0; i < count; ++i) std::memcpy(rgba_ + 4 * std::size_t{i}, rgba, 4);
    Deliver(rgba_, count);
}

void PictureTally::Unset(uint64_t count) {
    unset_ += count;
    if (passing_) DeliverUnset(count);
}

// The decoders never hand over pixels across a row's end; only unset stretches span rows.
void PictureTally::Deliver(const uint8_t* rgba, uint32_t count) {
    if (count == 0) return;
    if (hashing_) hash_.Add(rgba, 4 * std::size_t{count});
    if (sink_ == nullptr) return;
    sink_->Row(static_cast<uint32_t>(height_ - 1 - row_), x_, rgba, count);
    x_ += count;
    if (x_ == width_) {
        x_ = 0;
        ++row_;
    }
}

void PictureTally::DeliverUnset(uint64_t count) {
    static const uint8_t kZeros[kChunkPixels * 4] = {};
    while (count > 0) {
        uint32_t piece = count < kChunkPixels ? static_cast<uint32_t>(count) : kChunkPixels;
        if (sink_ != nullptr && piece > width_ - x_) piece = width_ - x_;
        Deliver(kZeros, piece);
        count -= piece;
    }
}

void PictureTally::Finish(DecodedFacts& facts) {
    uint64_t indexed = 0;
    for (uint32_t i = 0; i < kMaxPaletteColors; ++i) {
        const uint64_t count = indexCounts_[i];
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
    facts.hashed = hashing_;
    if (hashing_) hash_.Digest(&facts.hashHigh, &facts.hashLow);
}

}  // namespace qbs

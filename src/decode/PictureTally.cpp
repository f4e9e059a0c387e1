#include "decode/PictureTally.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "decode/Kernels.h"
#include "decode/MaskChannel.h"

namespace qbs {

namespace {

// Palette depths have at most 256 colors whatever their size, 16 bits 65,536; without statistics
// the set takes none.
uint64_t MostColors(const PixelFormat& format, uint32_t width, uint32_t height, bool statistics) {
    if (!statistics) return 0;
    const uint64_t pixels = uint64_t{width} * height;
    const uint64_t most = format.bitsPerPixel <= 8    ? kMaxPaletteColors
                          : format.bitsPerPixel == 16 ? 65536
                                                      : pixels;
    return pixels < most ? pixels : most;
}

// The bits of a 16-bit pixel under its color masks.
uint32_t ColorBits16(const PixelFormat& format) {
    return (format.redMask | format.greenMask | format.blueMask) & 0xFFFFu;
}

}  // namespace

PictureTally::PictureTally(const PixelFormat& format, uint32_t width, uint32_t height,
                           RowSink* sink, bool hashing, bool statistics)
    : width_(width),
      height_(height),
      sink_(sink),
      statistics_(statistics),
      hashing_(hashing && statistics),
      passing_(hashing_ || sink_ != nullptr),
      countsOnly_(!statistics_ && !passing_),
      paletteColors_(format.paletteColors < kMaxPaletteColors ? format.paletteColors
                                                              : kMaxPaletteColors),
      packedBits_(format.bitsPerPixel == 1 || format.bitsPerPixel == 2 || format.bitsPerPixel == 4
                      ? format.bitsPerPixel
                      : 8),
      // A tally that only counts stages nothing and expands no byte.
      rgba_(countsOnly_ ? nullptr : static_cast<uint8_t*>(std::malloc(kStagedBytes + 256 * 32))),
      expanded_(rgba_ == nullptr ? nullptr : rgba_ + kStagedBytes),
      lut_(format),
      kernels_(ActiveKernels()),
      indices_(format.bitsPerPixel < 8 ? 1u << format.bitsPerPixel : kMaxPaletteColors),
      bitsPerPixel_(format.bitsPerPixel),
      masks_{format.redMask, format.greenMask, format.blueMask},
      colors_(MostColors(format, width, height, statistics)) {
    if (packedBits_ < 8 && rgba_ != nullptr) ExpandBytes();
    if (!statistics_) FlagIndicesInPalette();
    if (!KeysWanted()) return;
    keys_ = new (std::nothrow) SeenValues<65536>;
    if (keys_ == nullptr) return;
    // Keys with bits outside the color masks never occur: flagged from the start, so that the
    // flags are full, and no longer marked, once every key that can occur has been seen. Masks
    // that fill the low bits (5-5-5, 4-4-4) leave one range above them, flagged at once: a key at
    // a time took as long as a small picture's pixels.
    const uint32_t colorBits = ColorBits16(format);
    if ((colorBits & (colorBits + 1)) == 0) {
        keys_->MarkRange(colorBits + 1, 65536);
        return;
    }
    for (uint32_t key = 0; key < 65536; ++key) {
        if ((key & ~colorBits) != 0) keys_->Mark(key);
    }
}

// Without statistics the flags only tell an index past the palette: those within it are flagged
// at once, so that with a full palette no pixel is flagged at all.
void PictureTally::FlagIndicesInPalette() {
    if (bitsPerPixel_ > 8) return;
    const uint32_t possible = packedBits_ < 8 ? 1u << packedBits_ : kMaxPaletteColors;
    const uint32_t within = paletteColors_ < possible ? paletteColors_ : possible;
    indices_.MarkRange(0, within);
    indices_.Marked(within);
    // Every byte of packed indices is then within it too.
    if (within == possible) {
        packedBytes_.MarkRange(0, 256);
        packedBytes_.Marked(256);
    }
}

PictureTally::~PictureTally() {
    delete keys_;
    std::free(rgba_);
}

void PictureTally::Pixels(const uint8_t* rgba, uint32_t count) {
    if (statistics_) colors_.InsertPixels(rgba, count);
    Deliver(rgba, count);
}

void PictureTally::Pixels16(const uint8_t* stored, const uint8_t* rgba, uint32_t count) {
    if (keys_ != nullptr && !keys_->full()) {
        const uint32_t colorBits = (masks_[0] | masks_[1] | masks_[2]) & 0xFFFFu;
        for (uint32_t i = 0; i < count; ++i) {
            keys_->Mark((uint32_t{stored[2 * i]} | uint32_t{stored[2 * i + 1]} << 8) & colorBits);
        }
        keys_->Marked(count);
    }
    Deliver(rgba, count);
}

void PictureTally::Deliver(const uint8_t* rgba, uint32_t count) {
    pixelsSet_ += count;
    if (staged_ > 0) {
        std::memcpy(Stage(count), rgba, 4 * std::size_t{count});
        Commit(count);
        return;
    }
    if (statistics_) kernels_.addSums(rgba, count, sums_);
    if (passing_) DeliverDirectly(rgba, count);
}

// A copy of a size known here is a few moves; one of a size known only at run time is a call.
template <uint32_t kPerByte>
void PictureTally::ExpandInto(const uint8_t* bytes, uint32_t count, uint8_t* out) const {
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(out + 4 * kPerByte * std::size_t{i}, expanded_ + 32 * std::size_t{bytes[i]},
                    4 * kPerByte);
    }
}

void PictureTally::PackedChunk(const uint8_t* bytes, uint32_t count) {
    const uint32_t perByte = 8 / packedBits_;
    const uint32_t whole = count / perByte;
    const uint32_t valueMask = (1u << packedBits_) - 1;
    pixelsSet_ += count;
    if (packedBits_ == 1) {
        onePixels_ += kernels_.countOnes(bytes, whole);
        for (uint32_t j = whole * 8; j < count; ++j) onePixels_ += bytes[whole] >> (7 - j % 8) & 1u;
        if (!passing_) return;
    } else {
        packedBytes_.MarkAll(bytes, whole);
        for (uint32_t j = whole * perByte; j < count; ++j) {
            indices_.Mark((bytes[whole] >> (8 - packedBits_ * (j % perByte + 1))) & valueMask);
        }
        if (countsOnly_) return;
    }
    uint8_t* out = Stage(count);
    switch (perByte) {
        case 8: ExpandInto<8>(bytes, whole, out); break;
        case 4: ExpandInto<4>(bytes, whole, out); break;
        default: kernels_.expandNibbles(bytes, whole, nibbles_, out); break;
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
        uint8_t* pixels = packedBits_ == 4 ? nibbles_.pairs[byte] : expanded_ + 32 * byte;
        for (uint32_t j = 0; j < perByte; ++j) {
            const uint32_t shift = 8 - packedBits_ * (j + 1);
            std::memcpy(pixels + 4 * j, lut_[(byte >> shift) & valueMask], 4);
        }
    }
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t i = 0; i < 16; ++i) nibbles_.channels[c][i] = lut_[i][c];
    }
}

void PictureTally::UnsetPixels(uint64_t count) {
    unset_ += count;
    if (passing_) DeliverUnset(count);
}

void PictureTally::Flush() {
    if (staged_ == 0) return;
    if (packedBits_ != 1 && statistics_) kernels_.addSums(rgba_, staged_, sums_);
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
        // x_ returns to 0 at each row's end, so width_ - x_ is above 0 here and the loop moves on.
        if (sink_ != nullptr && piece > width_ - x_) piece = width_ - x_;
        // Short stretches join their neighbours in the block; longer ones go out from the shared
        // zeros, after a flush that keeps the order.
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

void PictureTally::Merge(PictureTally& band) {
    band.Flush();
    for (uint32_t c = 0; c < 4; ++c) sums_[c] += band.sums_[c];
    pixelsSet_ += band.pixelsSet_;
    unset_ += band.unset_;
    onePixels_ += band.onePixels_;
    indices_.Merge(band.indices_);
    packedBytes_.Merge(band.packedBytes_);
    if (keys_ != nullptr && band.keys_ != nullptr) keys_->Merge(*band.keys_);
    colors_.Merge(band.colors_);
}

void PictureTally::Finish(DecodedFacts& facts) {
    Flush();
    if (packedBits_ == 1) {
        // Every set pixel of a 1-bit picture is a packed one.
        const uint64_t counts[2] = {pixelsSet_ - onePixels_, onePixels_};
        for (uint32_t index = 0; index < 2; ++index) {
            if (counts[index] > 0) indices_.Mark(index);
            for (uint32_t c = 0; c < 4; ++c) sums_[c] += counts[index] * lut_[index][c];
        }
    }
    const uint32_t perByte = 8 / packedBits_;
    const uint32_t valueMask = (1u << packedBits_) - 1;
    // With every index flagged already, the bytes' flags add none.
    for (uint32_t byte = 0; byte < 256 && packedBits_ < 8 && !indices_.full(); ++byte) {
        if (!packedBytes_.seen(byte)) continue;
        for (uint32_t j = 0; j < perByte; ++j) indices_.Mark((byte >> (8 - packedBits_ * (j + 1))) & valueMask);
    }
    for (uint32_t i = 0; i < kMaxPaletteColors; ++i) {
        if (!indices_.seen(i)) continue;
        if (statistics_) colors_.Insert(ColorSet::KeyOf(lut_[i]));
        if (i >= paletteColors_) facts.paletteIndexOutOfRange = true;
    }
    facts.pixelsSet = pixelsSet_;
    facts.pixelsUnset = unset_;
    if (!statistics_) return;
    facts.distinctColors = keys_ != nullptr ? CountKeyColors() : colors_.Count();
    // Every set pixel's alpha is 255 exactly when they add up to 255 each; unset pixels add 0.
    facts.alphaUsed = sums_[3] < uint64_t{255} * pixelsSet_;
    if (facts.pixelsSet > 0) {
        const double set = static_cast<double>(facts.pixelsSet);
        facts.averageRed = static_cast<double>(sums_[0]) / set;
        facts.averageGreen = static_cast<double>(sums_[1]) / set;
        facts.averageBlue = static_cast<double>(sums_[2]) / set;
        facts.averageAlpha = static_cast<double>(sums_[3]) / set;
    }
    facts.hashed = hashing_;
    if (hashing_) hash_.Digest(&facts.hashHigh, &facts.hashLow);
}

// Where every color channel is one to one, each key is a color of its own; else the keys' colors
// go into the set.
// Looked at once a picture, whatever its size: eight flags at a time, and for masks that fill the
// low bits (5-5-5) a sum of the flags below them, since a key at a time cost a small picture as
// much as its pixels.
uint64_t PictureTally::CountKeyColors() {
    const MaskChannel red(masks_[0], 0), green(masks_[1], 0), blue(masks_[2], 0);
    const bool oneToOne = red.tabled() && green.tabled() && blue.tabled();
    const uint32_t colorBits = (masks_[0] | masks_[1] | masks_[2]) & 0xFFFFu;
    const bool lowBits = (colorBits & (colorBits + 1)) == 0 && colorBits >= 7;
    if (oneToOne && lowBits) return keys_->CountBelow(colorBits + 1);
    uint64_t keys = 0;
    for (uint32_t first = 0; first < 65536; first += 8) {
        if (!keys_->AnyOfEight(first)) continue;
        for (uint32_t key = first; key < first + 8; ++key) {
            if ((key & ~colorBits) != 0 || !keys_->seen(key)) continue;
            ++keys;
            if (oneToOne) continue;
            const uint8_t rgba[4] = {red.Of(key), green.Of(key), blue.Of(key), 255};
            colors_.Insert(ColorSet::KeyOf(rgba));
        }
    }
    return oneToOne ? keys : colors_.Count();
}

}  // namespace qbs

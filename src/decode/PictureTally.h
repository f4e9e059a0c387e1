// What the decoders hand their pixels to: it counts them, sums their channels, collects their
// colors, hashes the picture and passes it on to a row sink. Pixels arrive in the hash's order,
// bottom row first, each row left to right, and a decoder says how many it leaves unset between
// them. A decoder that cannot keep that order (top-down RLE) makes the tally unordered: it then
// does not hash. Without statistics (DecodedDetail::kFaultsOnly) it collects no colors, sums
// nothing and does not hash; with no sink either, a piece of pixels is then only counted, and
// palette indices are flagged only while some could be past the palette.
#ifndef QBS_PICTURE_TALLY_H
#define QBS_PICTURE_TALLY_H

#include <cstdint>
#include <cstring>

#include "decode/ColorSet.h"
#include "decode/Kernels.h"
#include "decode/PaletteTable.h"
#include "decode/PixelDecoder.h"
#include "decode/RgbaHash.h"
#include "decode/SeenValues.h"

namespace qbs {

// The most pixels a decoder hands over in one call; its buffers are sized by it.
constexpr uint32_t kChunkPixels = 4096;

class PictureTally {
public:
    // width and height are the picture's size in pixels, both above 0.
    PictureTally(const PixelFormat& format, uint32_t width, uint32_t height, bool ordered,
                 RowSink* sink, DecodedDetail detail = DecodedDetail::kStatistics)
        : PictureTally(format, width, height, ordered ? sink : nullptr,
                       ordered && uint64_t{width} * height <= kMaxHashedPixels,
                       detail == DecodedDetail::kStatistics) {}
    // A band's tally (src/decode/Bands.h): it counts the rows of its bands (MoveToRow), in the
    // hash's order, and hands them to band, which keeps them for their turn at the hash.
    PictureTally(const PixelFormat& format, uint32_t width, uint32_t height, RowSink* band)
        : PictureTally(format, width, height, band, false, true) {}
    ~PictureTally();
    PictureTally(const PictureTally&) = delete;
    PictureTally& operator=(const PictureTally&) = delete;

    bool ready() const {
        return (rgba_ != nullptr || countsOnly_) && (keys_ != nullptr || !KeysWanted());
    }
    // Whether the decoder need not turn the pixels it reads into RGBA, nor hand them over: the
    // tally then only counts them (Counted), and flags palette indices as ever.
    bool countsOnly() const { return countsOnly_; }
    // Whether, besides, no index the pixels could hold is left to flag: their bytes then tell
    // the tally nothing, and only how many pixels the file holds counts.
    bool countsAlone() const { return countsOnly_ && (bitsPerPixel_ > 8 || indices_.full()); }
    // False when the color set could not grow: its count would be too low.
    bool colorsExact() const { return colors_.Exact(); }

    // count pixels of 4 bytes each, at most kChunkPixels.
    void Pixels(const uint8_t* rgba, uint32_t count);
    // count 24-bit pixels, B, G, R, at most 255, with kReadablePastSpan bytes past them that can
    // be read (an RLE24 literal).
    void BgrPixels(const uint8_t* bgr, uint32_t count);
    // count 16-bit pixels, at most kChunkPixels: as stored, which give their colors, and as RGBA.
    void Pixels16(const uint8_t* stored, const uint8_t* rgba, uint32_t count);
    // count pixels that are only counted (countsOnly): any number, across rows; nothing is
    // staged or handed over that would need to know where they are.
    void Counted(uint64_t count) { pixelsSet_ += count; }
    // The indices and bytes given these two have kReadablePastSpan bytes past their last that can
    // be read (the block reader's; see src/decode/BlockReader.h): a few pixels are looked up in
    // whole groups, the rest written past the end and overwritten by the next.
    // count palette indices, at most kChunkPixels.
    void IndexedPixels(const uint8_t* indices, uint32_t count);
    // count indices of 1, 2 or 4 bits (the format's depth) packed in bytes, the leftmost pixel in
    // the highest bits, at most kChunkPixels.
    void PackedPixels(const uint8_t* bytes, uint32_t count) {
        if (packedBits_ == 4 && count <= 32) {
            FewNibbles(bytes, count);
        } else {
            PackedChunk(bytes, count);
        }
    }
    // One palette index or one color repeated count times, at most kChunkPixels.
    void IndexedRun(uint8_t index, uint32_t count);
    // The two 4-bit indices of a byte in turn, the high one first, count pixels.
    void PairRun(uint8_t indices, uint32_t count);
    void Run(const uint8_t rgba[4], uint32_t count);
    void Unset(uint64_t count) {
        if (count > 0) UnsetPixels(count);
    }

    // A band's tally goes on at the first row of its next band; its block is empty at a row's end.
    void MoveToRow(uint64_t row) {
        row_ = row;
        x_ = 0;
    }
    // Takes in a band's counts, sums, flags and colors, for one Finish over the whole picture.
    void Merge(PictureTally& band);
    void Finish(DecodedFacts& facts);

private:
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    static constexpr bool kLittleEndian = false;
#else
    static constexpr bool kLittleEndian = true;
#endif

    PictureTally(const PixelFormat& format, uint32_t width, uint32_t height, RowSink* sink,
                 bool hashing, bool statistics);

    bool KeysWanted() const { return bitsPerPixel_ == 16 && statistics_; }
    void FlagIndicesInPalette();
    bool OnlyCounted(uint64_t count) {
        if (!countsOnly_) return false;
        Counted(count);
        return true;
    }

    void UnsetPixels(uint64_t count);
    void Deliver(const uint8_t* rgba, uint32_t count);
    void RunOfPairs(const uint8_t first[4], const uint8_t second[4], uint32_t count);
    uint64_t CountKeyColors();
    uint8_t* Stage(uint32_t count);
    void Commit(uint32_t count);
    void Advance(uint32_t count);
    void Flush();
    void DeliverDirectly(const uint8_t* rgba, uint32_t count);
    void FewNibbles(const uint8_t* bytes, uint32_t count);
    template <bool kMark>
    void LookUp(const uint8_t* indices, uint32_t count, uint8_t* out);
    void PackedChunk(const uint8_t* bytes, uint32_t count);
    void ExpandBytes();
    template <uint32_t kPerByte>
    void ExpandInto(const uint8_t* bytes, uint32_t count, uint8_t* out) const;
    void DeliverUnset(uint64_t count);

    uint32_t width_;
    uint32_t height_;
    RowSink* sink_;
    bool statistics_;  // the colors, the sums and the hash
    bool hashing_;
    bool passing_;  // the pixels go to the hash or the sink, not only into the counts
    bool countsOnly_;  // no statistics and no one to take the pixels: they are only counted
    uint32_t paletteColors_;
    uint32_t packedBits_;  // 1, 2 or 4 for packed indices, else 8
    // Past the staged pixels' room, 16 more: a few pixels are written in whole groups of up to 16.
    static constexpr uint32_t kStagedBytes = 4 * (kChunkPixels + 16);
    uint8_t* rgba_;        // the staged pixels, then the expansion of each byte of packed indices
    uint32_t staged_ = 0;  // pixels in the staging block, from stagedX_ of stagedRow_ on
    uint64_t stagedRow_ = 0;
    uint32_t stagedX_ = 0;
    // The pixels of each byte of packed indices: 8 or 4 of them in expanded_ at 1 and 2 bits, and
    // the 4-bit palette as its kernel takes it.
    uint8_t* expanded_;
    NibblePalette nibbles_;
    PaletteTable lut_;
    const Kernels& kernels_;
    // Palette depths flag the indices they use, and at 1, 2 and 4 bits the bytes of packed indices,
    // whose indices are flagged at the end; their colors go into the set then. The sums are made
    // of the pixels as they leave the staging block, but at 1 bit: its pixels are counted by their
    // set bits, and its sums follow from the counts.
    SeenValues<kMaxPaletteColors> indices_;
    SeenValues<256> packedBytes_;
    uint64_t onePixels_ = 0;
    // A 16-bit picture's colors are its pixels' bits under the color masks, flagged (a 64 KiB block
    // of the heap) and turned into colors at the end.
    uint32_t bitsPerPixel_;
    uint32_t masks_[3];  // R, G, B
    SeenValues<65536>* keys_ = nullptr;
    uint64_t pixelsSet_ = 0;
    uint64_t unset_ = 0;
    uint64_t sums_[4] = {0, 0, 0, 0};  // R, G, B, A
    uint64_t row_ = 0;  // the sink's place, counted in the hash's order
    uint32_t x_ = 0;
    ColorSet colors_;
    RgbaHash hash_;
};

// What an RLE code of a few pixels calls is inline: a code then costs no call.

// The colors are looked up also when no one takes them: the sums are made from them.
inline void PictureTally::IndexedPixels(const uint8_t* indices, uint32_t count) {
    if (countsOnly_) {
        indices_.MarkAll(indices, count);
        Counted(count);
        return;
    }
    uint8_t* out = Stage(count);
    if (indices_.full()) {
        LookUp<false>(indices, count, out);
    } else {
        LookUp<true>(indices, count, out);
        indices_.Marked(count);
    }
    pixelsSet_ += count;
    Commit(count);
}

// Eight indices in one load; up to 16 pixels take two groups whatever their count, so a literal's
// length costs no branch. While not every index has been seen (kMark), each is flagged in the pass
// that looks it up: a picture that never uses them all (a smooth one) flags every pixel, and a
// pass of its own cost it half as much again.
template <bool kMark>
inline void PictureTally::LookUp(const uint8_t* indices, uint32_t count, uint8_t* out) {
    for (uint32_t i = 0; i < 16 || i < count; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, indices + i, 8);
        for (uint32_t k = 0; k < 8; ++k) {
            const uint8_t index = kLittleEndian ? static_cast<uint8_t>(eight >> (8 * k)) : indices[i + k];
            if (kMark && i + k < count) indices_.Mark(index);
            std::memcpy(out + 4 * std::size_t{i + k}, lut_[index], 4);
        }
    }
}

inline void PictureTally::IndexedRun(uint8_t index, uint32_t count) {
    if (count == 0) return;
    indices_.Mark(index);
    RunOfPairs(lut_[index], lut_[index], count);
}

inline void PictureTally::PairRun(uint8_t indices, uint32_t count) {
    if (count == 0) return;
    indices_.Mark(indices >> 4);
    if (count > 1) indices_.Mark(indices & 0x0F);
    RunOfPairs(lut_[indices >> 4], lut_[indices & 0x0F], count);
}

inline void PictureTally::Run(const uint8_t rgba[4], uint32_t count) {
    if (count == 0) return;
    if (statistics_) colors_.Insert(ColorSet::KeyOf(rgba));
    RunOfPairs(rgba, rgba, count);
}

// A run is staged 16 pixels at a time, stores the compiler widens, and counted once.
inline void PictureTally::RunOfPairs(const uint8_t first[4], const uint8_t second[4], uint32_t count) {
    if (OnlyCounted(count)) return;
    uint8_t pairs[64];
    for (uint32_t i = 0; i < 64; i += 8) {
        std::memcpy(pairs + i, first, 4);
        std::memcpy(pairs + i + 4, second, 4);
    }
    uint8_t* out = Stage(count);
    for (uint32_t i = 0; i < count; i += 16) std::memcpy(out + 4 * std::size_t{i}, pairs, 64);
    pixelsSet_ += count;
    Commit(count);
}

// In whole groups of 16 pixels, the bytes read past them within kReadablePastSpan.
inline void PictureTally::BgrPixels(const uint8_t* bgr, uint32_t count) {
    if (OnlyCounted(count)) return;
    uint8_t* out = Stage(count);
    kernels_.expandBgrGroups(bgr, count, out);
    if (statistics_) colors_.InsertPixels(out, count);
    pixelsSet_ += count;
    Commit(count);
}

// A few bytes of 4-bit indices (an RLE4 literal): each byte's two pixels from a table, four bytes
// a group and at least two groups, so a literal of up to 16 pixels costs no branch on its length.
inline void PictureTally::FewNibbles(const uint8_t* bytes, uint32_t count) {
    const uint32_t whole = count / 2;
    packedBytes_.MarkAll(bytes, whole);
    if (count % 2 == 1) indices_.Mark(bytes[whole] >> 4);
    if (OnlyCounted(count)) return;
    uint8_t* out = Stage(count);
    for (uint32_t j = 0; j < 8 || 2 * j < count; j += 4) {
        for (uint32_t k = 0; k < 4; ++k) std::memcpy(out + 8 * std::size_t{j + k}, nibbles_.pairs[bytes[j + k]], 8);
    }
    pixelsSet_ += count;
    Commit(count);
}

// Pixels gather in the staging block, so that short RLE runs reach the sums, the hash and the sink
// in long pieces. With a sink, a piece never spans rows: the block is flushed at each row's end.
// The decoders never hand over pixels across a row's end; only unset stretches span rows. With no
// one to take the pixels the block only gathers them for the sums, and unset stretches, which add
// nothing to them, are not staged.
inline uint8_t* PictureTally::Stage(uint32_t count) {
    if (staged_ + count > kChunkPixels) Flush();
    if (staged_ == 0) {
        stagedRow_ = row_;
        stagedX_ = x_;
    }
    return rgba_ + 4 * std::size_t{staged_};
}

inline void PictureTally::Commit(uint32_t count) {
    staged_ += count;
    Advance(count);
}

inline void PictureTally::Advance(uint32_t count) {
    x_ += count;
    if (x_ != width_) return;
    x_ = 0;
    ++row_;
    if (sink_ != nullptr) Flush();
}

}  // namespace qbs

#endif

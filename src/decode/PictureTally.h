// What the decoders hand their pixels to: it counts them, sums their channels, collects their
// colors, hashes the picture and passes it on to a row sink. Pixels arrive in the hash's order,
// bottom row first, each row left to right, and a decoder says how many it leaves unset between
// them. A decoder that cannot keep that order (top-down RLE) makes the tally unordered: it then
// only counts.
#ifndef QBS_PICTURE_TALLY_H
#define QBS_PICTURE_TALLY_H

#include <cstdint>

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
                 RowSink* sink);
    ~PictureTally();
    PictureTally(const PictureTally&) = delete;
    PictureTally& operator=(const PictureTally&) = delete;

    bool ready() const { return rgba_ != nullptr && (bitsPerPixel_ != 16 || keys_ != nullptr); }
    // False when the color set could not grow: its count would be too low.
    bool colorsExact() const { return colors_.Exact(); }

    // count pixels of 4 bytes each, at most kChunkPixels.
    void Pixels(const uint8_t* rgba, uint32_t count);
    // count 16-bit pixels, at most kChunkPixels: as stored, which give their colors, and as RGBA.
    void Pixels16(const uint8_t* stored, const uint8_t* rgba, uint32_t count);
    // count palette indices, at most kChunkPixels.
    void IndexedPixels(const uint8_t* indices, uint32_t count);
    // count indices of 1, 2 or 4 bits (the format's depth) packed in bytes, the leftmost pixel in
    // the highest bits, at most kChunkPixels.
    void PackedPixels(const uint8_t* bytes, uint32_t count);
    // One palette index or one color repeated count times, at most kChunkPixels.
    void IndexedRun(uint8_t index, uint32_t count);
    void Run(const uint8_t rgba[4], uint32_t count);
    void Unset(uint64_t count);

    void Finish(DecodedFacts& facts);

private:
    void Deliver(const uint8_t* rgba, uint32_t count);
    uint64_t CountKeyColors();
    uint8_t* Stage(uint32_t count);
    void Commit(uint32_t count);
    void Advance(uint32_t count);
    void Flush();
    void DeliverDirectly(const uint8_t* rgba, uint32_t count);
    void ExpandBytes();
    template <uint32_t kPerByte>
    void ExpandInto(const uint8_t* bytes, uint32_t count, uint8_t* out) const;
    void DeliverUnset(uint64_t count);

    uint32_t width_;
    uint32_t height_;
    RowSink* sink_;
    bool hashing_;
    bool passing_;  // the pixels go to the hash or the sink, not only into the counts
    uint32_t paletteColors_;
    uint32_t packedBits_;  // 1, 2 or 4 for packed indices, else 8
    uint8_t* rgba_;        // kChunkPixels staged pixels, then the expansion of each byte of packed indices
    uint32_t staged_ = 0;  // pixels in the staging block, from stagedX_ of stagedRow_ on
    uint64_t stagedRow_ = 0;
    uint32_t stagedX_ = 0;
    // The pixels of each byte of packed indices, made when first needed: 8 or 4 of them in
    // expanded_ at 1 and 2 bits, and the 4-bit palette as its kernel takes it.
    uint8_t* expanded_;
    NibblePalette nibbles_;
    bool expandedReady_ = false;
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

}  // namespace qbs

#endif

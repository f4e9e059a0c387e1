// The streaming pixel decoder: one pass over the pixel data as a decoder that follows the header
// reads it, with memory bounded whatever the picture's size. It yields what the picture holds (how
// many pixels are set, their colors, a hash of the whole picture) and the faults a decoder meets on
// the way (an index past the palette, RLE codes that leave the picture).
//
// Memory: a 256 KiB read block and some 45 KiB of chunk buffers, whatever the width (rows are read
// in chunks of 4096 pixels, RLE's unset stretches are counted, not stored); for the colors a table
// sized for a picture of at most 65,536 pixels (512 KiB at most), or a 2 MiB bitset for a larger
// one of more than 16,384 distinct colors; at 16 bits 64 KiB of flags. A top-down RLE picture adds
// a 1 MiB block of RGBA and a table of at most 80 KiB (see TopDownRle.h). Decoded in bands on
// lent threads, a picture takes at most about 3.5 MiB a thread and 16 threads (about 60 MiB; see
// Bands.h), whatever its size.
//
// A stream that cannot seek (a pipe) is read forward once, with the same memory; the stream keeps
// its first 64 KiB (kKeptHeadBytes) for the headers, the palette and pixel data that starts
// inside them. A top-down picture, whose rows the hash takes from the bottom, is the one that
// needs more: its pixel data is held in the read block, up to kMaxHeldPixelData, and one whose
// data is larger is counted but not hashed (reason says so).
#ifndef QBS_PIXEL_DECODER_H
#define QBS_PIXEL_DECODER_H

#include <cstdint>

#include "bitmap/BitmapFile.h"
#include "decode/DecodeThreads.h"

namespace qbs {

// How the pixel data is stored, as the header declares it; the caller maps each header version's
// compression codes onto these (an OS/2 header's 3 is Huffman 1D and its 4 is RLE24).
enum class PixelEncoding : uint8_t {
    kUncompressed,  // palette indices (1, 2, 4, 8 bits), 24-bit BGR, or 16 and 32 bits with masks
    kBitFields,     // 16 or 32 bits with the masks given (bit fields, alpha bit fields)
    kRle8,
    kRle4,
    kRle24,
    kJpeg,
    kPng,
    kHuffman1D,
    kUnsupported,  // an unknown compression, or a depth that does not match the compression
};

// The depth an RLE encoding stores its pixels at, the only one it is decoded with; 0 for the
// encodings that are not RLE.
constexpr uint16_t RleBitsPerPixel(PixelEncoding encoding) {
    switch (encoding) {
        case PixelEncoding::kRle8: return 8;
        case PixelEncoding::kRle4: return 4;
        case PixelEncoding::kRle24: return 24;
        default: return 0;
    }
}

struct PaletteColor {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

constexpr uint32_t kMaxPaletteColors = 256;

// What the decoder needs of the header as declared.
struct PixelFormat {
    int32_t width;   // a negative width is not decoded
    int32_t height;  // negative: rows top-down; -2^31 is not decoded
    uint16_t bitsPerPixel;
    PixelEncoding encoding;
    // For 16 and 32 bits: the masks of the header, or the defaults of uncompressed data
    // (0x7C00/0x03E0/0x001F, 0xFF0000/0xFF00/0xFF), filled in by the caller. alphaMask 0: opaque.
    uint32_t redMask, greenMask, blueMask, alphaMask;
    // The palette as a decoder takes it: entries that fit before the pixel data and are in the file.
    uint32_t paletteColors;
    PaletteColor palette[kMaxPaletteColors];
    uint32_t pixelDataOffset;
    uint64_t fileLength;  // the bitmap's real length: the RLE stream runs to its end
};

enum class DecodeStatus : uint8_t { kComplete, kPartial, kNotDecoded };

// Pictures larger than this are decoded and counted but not hashed.
constexpr uint64_t kMaxHashedPixels = uint64_t{1} << 28;

// The most pixel data of a top-down picture held in memory to hash it from a stream that cannot
// seek.
constexpr uint64_t kMaxHeldPixelData = uint64_t{32} << 20;

struct DecodedFacts {
    DecodeStatus status;
    // Null, or a short text: why the picture is not decoded or only partial, or (complete) why a
    // top-down picture from a stream that cannot seek is not hashed.
    const char* reason;
    uint64_t pixelsSet;
    uint64_t pixelsUnset;     // never set by any RLE code, or past the end of the file
    uint64_t distinctColors;  // exact, of the set pixels' RGB
    bool alphaUsed;           // a set pixel has alpha below 255
    // Over the set pixels, each the sum divided by pixelsSet; meaningful when pixelsSet > 0.
    double averageRed, averageGreen, averageBlue, averageAlpha;
    // XXH3-128 of the whole picture as RGBA bytes, bottom row first, left to right, unset pixels
    // (0, 0, 0, 0); hashed is false when not decoded, larger than kMaxHashedPixels, or top-down
    // from a stream that cannot seek with more than kMaxHeldPixelData. Top-down RLE places the top
    // row first: it is counted in one pass over the stream and hashed in a second, whatever its
    // height.
    bool hashed;
    uint64_t hashHigh, hashLow;
    // Faults met on the way.
    bool paletteIndexOutOfRange;  // an index past paletteColors (decoded as 0, 0, 0, 255)
    bool rleRunPastRow;           // a pixel dropped past the row's stored size, padding included
    bool rlePastLastRow;          // a pixel dropped above the last row
    bool rleStreamTruncated;      // the stream ended before an end of bitmap
    bool rlePixelsUnset;          // some pixels never set: a jump or an early end
};

// Receives the decoded picture in pieces of rows, in the hash's order: bottom row first, each row
// left to right, every pixel once. A piece is count pixels of row y from column x; y counts rows
// from the top, 0 to height - 1. rgba holds 4 bytes per pixel, unset pixels (0, 0, 0, 0). Rows
// come in pieces so that a picture of any width costs the decoder no more than a few kilobytes.
// A top-down RLE picture comes in rows from the bottom up, in pieces of at most 1 MiB of RGBA; a
// top-down picture from a stream that cannot seek, too large to hold, is not handed over.
class RowSink {
public:
    virtual void Row(uint32_t y, uint32_t x, const uint8_t* rgba, uint32_t count) = 0;

protected:
    ~RowSink() = default;
};

// What a decoding yields besides its faults, its status and its counts of set and unset pixels:
// the colors, the channel sums and the hash, most of its time. A caller that shows none of them
// (a check line) leaves them out; they are then 0, hashed is false, and a sink still gets every
// pixel.
enum class DecodedDetail : uint8_t { kStatistics, kFaultsOnly };

// Decodes the pixel data of an open bitmap; reads never go past fileLength. sink may be null.
// A stream that cannot seek gives the same picture, hash and faults as the file it carries, as
// long as the pixel data starts in its kept head or ahead of what was read (otherwise not
// decoded) and within the bound above for a top-down picture. The reasons are short fixed texts;
// out of memory (a buffer of the decoder's few hundred kilobytes not had) is not decoded too.
// With threads lent (src/decode/DecodeThreads.h), an uncompressed picture of 8 bits a pixel or
// more and more than 4 MiB of pixel data in a file is decoded in bands side by side
// (src/decode/Bands.h), with the same facts and the same rows for the sink, in the same order;
// but not with its faults only and no sink, when nothing is left that a band could share.
DecodedFacts DecodePixels(BitmapStream& bitmap, const PixelFormat& format, RowSink* sink,
                          DecodeThreads* threads = nullptr,
                          DecodedDetail detail = DecodedDetail::kStatistics);

// The decoder's status as JSON and CSV name it: "complete", "partial", "not_decoded".
const char* DecodeStatusName(DecodeStatus status);

}  // namespace qbs

#endif

#include "decode/PixelDecoder.h"

#include "bitmap/BitmapHeaders.h"
#include "decode/Bands.h"
#include "decode/BlockReader.h"
#include "decode/PictureTally.h"
#include "decode/RleStream.h"
#include "decode/TopDownRle.h"
#include "decode/UncompressedRows.h"

namespace qbs {

namespace {

// Why the pixels are not decoded, or null when they are.
const char* NotDecodedReason(const PixelFormat& format) {
    const uint16_t bits = format.bitsPerPixel;
    switch (format.encoding) {
        case PixelEncoding::kJpeg: return "JPEG data is not decoded";
        case PixelEncoding::kPng: return "PNG data is not decoded";
        case PixelEncoding::kHuffman1D: return "Huffman 1D data is not decoded";
        case PixelEncoding::kUnsupported: return "unsupported compression";
        case PixelEncoding::kUncompressed:
            if (bits == 64) return "64 bits per pixel are not decoded";
            if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 &&
                bits != 32) {
                return "unsupported bits per pixel";
            }
            break;
        case PixelEncoding::kBitFields:
            if (bits != 16 && bits != 32) return "bits per pixel do not match the compression";
            break;
        case PixelEncoding::kRle8:
        case PixelEncoding::kRle4:
        case PixelEncoding::kRle24:
            if (bits != RleBitsPerPixel(format.encoding)) {
                return "bits per pixel do not match the compression";
            }
            break;
    }
    if (format.width < 0) return "negative width";
    if (format.height == INT32_MIN) return "height of -2^31";
    return nullptr;
}

// A buffer of the decoder's not had: the picture is not decoded rather than counted wrong.
DecodedFacts OutOfMemory() {
    DecodedFacts failed{};
    failed.status = DecodeStatus::kNotDecoded;
    failed.reason = "out of memory";
    return failed;
}

}  // namespace

DecodedFacts DecodePixels(BitmapStream& bitmap, const PixelFormat& format, RowSink* sink,
                          DecodeThreads* threads, DecodedDetail detail) {
    DecodedFacts facts{};
    facts.reason = NotDecodedReason(format);
    if (facts.reason == nullptr && !bitmap.MoveTo(format.pixelDataOffset)) {
        facts.reason = "the pixel data starts in bytes the stream has gone past";
    }
    if (facts.reason != nullptr) {
        facts.status = DecodeStatus::kNotDecoded;
        return facts;
    }
    facts.status = DecodeStatus::kComplete;
    const uint32_t width = static_cast<uint32_t>(format.width);
    // A height of -2^31 is refused above, so its magnitude fits.
    const uint32_t height = format.height < 0 ? static_cast<uint32_t>(-format.height)
                                              : static_cast<uint32_t>(format.height);
    const bool rle = RleBitsPerPixel(format.encoding) != 0;
    const bool statistics = detail == DecodedDetail::kStatistics;
    if (width == 0 || height == 0) {
        // An empty picture: nothing to read, and its hash is that of no bytes.
        RgbaHash hash;
        hash.Digest(&facts.hashHigh, &facts.hashLow);
        facts.hashed = statistics;
        return facts;
    }

    // The rows' order matters to the hash and to the sink; a decoding for its faults alone only
    // counts, in whatever order the bytes come.
    const bool inOrder = statistics || sink != nullptr;
    if (inOrder && DecodesInBands(bitmap, format, width, height, threads)) {
        return DecodeInBands(bitmap, format, width, height, *threads, sink, facts) ? facts
                                                                                    : OutOfMemory();
    }
    BlockReader reader(bitmap, format.pixelDataOffset, format.fileLength);
    const bool topDown = format.height < 0;
    const bool hashable = uint64_t{width} * height <= kMaxHashedPixels;
    // A top-down picture is read twice, or its rows in reverse: a stream that cannot seek keeps
    // its pixel data in the block for that, up to kMaxHeldPixelData. Uncompressed rows that do not
    // fit are read forward, counted and not hashed.
    bool held = false;
    if (inOrder && topDown && hashable && bitmap.ForwardOnly() &&
        (rle || RowStride(width, format.bitsPerPixel) * height <= kMaxHeldPixelData)) {
        reader.Hold(kMaxHeldPixelData);
        held = true;
    }
    const bool backward = inOrder && topDown && !rle && (held || !bitmap.ForwardOnly());
    // Top-down RLE runs from the top row down, against the hash's order: counted here, hashed
    // after from the marks the count leaves.
    const bool ordered = !topDown || backward;
    PictureTally tally(format, width, height, ordered, sink, detail);
    bool ready = tally.ready() && reader.ready();
    bool cutShort = false;
    TopDownHash topDownHash{};
    // Its second pass is what hands the sink the rows of top-down RLE.
    TopDownHash* const secondPass = inOrder && hashable ? &topDownHash : nullptr;
    if (ready && rle) {
        const RleRead read = topDown ? DecodeTopDownRle(reader, format, width, height, tally, sink,
                                                        secondPass)
                                     : DecodeRleStream(reader, format, width, height, tally);
        cutShort = read.truncated;
        facts.rleStreamTruncated = read.truncated;
        facts.rleRunPastRow = read.runPastRow;
        facts.rlePastLastRow = read.pastLastRow;
    } else if (ready) {
        const RowsRead read =
            DecodeUncompressedRows(reader, format, width, height, backward, tally);
        ready = read.ready;
        cutShort = read.cutShort;
    }
    if (!ready) return OutOfMemory();
    tally.Finish(facts);
    if (!tally.colorsExact() || topDownHash.outOfMemory) return OutOfMemory();
    // A hash made only to hand the sink its rows is not given.
    if (rle && topDown && statistics) {
        facts.hashed = topDownHash.hashed;
        facts.hashHigh = topDownHash.high;
        facts.hashLow = topDownHash.low;
    }
    facts.rlePixelsUnset = rle && facts.pixelsUnset > 0;
    const bool unheld =
        topDownHash.unheld || (statistics && topDown && hashable && !ordered && !rle);
    if (cutShort) {
        facts.status = DecodeStatus::kPartial;
        facts.reason = rle ? "the RLE stream ends before its end of bitmap"
                           : "the pixel data ends before the last row";
    } else if (unheld) {
        static_assert(kMaxHeldPixelData == 32u << 20, "the reason names the bound");
        facts.reason = "top-down data over 32 MiB from a stream that cannot seek is not hashed";
    }
    return facts;
}

const char* DecodeStatusName(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::kComplete: return "complete";
        case DecodeStatus::kPartial: return "partial";
        case DecodeStatus::kNotDecoded: return "not_decoded";
    }
    // Reached only by a value outside the enum.
    return "not_decoded";
}

}  // namespace qbs

// Decoding a bitmap built in a test: the format a test declares, the picture the decoder hands its
// sink, and the picture shown as text to compare with.
#ifndef QBS_TESTS_PIXEL_DECODER_SUPPORT_H
#define QBS_TESTS_PIXEL_DECODER_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "BitmapBuilder.h"
#include "ForwardBytes.h"
#include "decode/PixelDecoder.h"

namespace qbs_test {

// A bitmap of width x height at a palette depth with entries palette entries, entry i being
// (10i + 1, 10i + 2, 10i + 3): no two alike, none black. Its pixels are for the caller to give.
Bitmap Paletted(uint16_t bitsPerPixel, int32_t width, int32_t height, int entries);
// bitmap with these pixel bytes.
Bitmap WithPixels(Bitmap bitmap, std::vector<uint8_t> pixels);

// The builder's bitmap as a decoder takes it: its size, depth, palette (4 bytes an entry) and
// where its pixel data is, with the encoding given.
qbs::PixelFormat FormatOf(const Bitmap& bitmap, qbs::PixelEncoding encoding);

struct Picture {
    qbs::DecodedFacts facts;
    std::vector<uint8_t> rgba;  // bottom row first, as the sink received it
    bool inOrder = true;        // every piece came in the hash's order, each pixel once
    uint64_t bytesRead = 0;     // of the file, by the decoder
};

// With threads, a picture large enough is decoded in bands.
Picture Decode(const Bitmap& bitmap, const qbs::PixelFormat& format,
               qbs::DecodeThreads* threads = nullptr,
               qbs::DecodedDetail detail = qbs::DecodedDetail::kStatistics);
// The facts alone, with no sink: what a picture too large to collect costs.
qbs::DecodedFacts DecodeFacts(const Bitmap& bitmap, const qbs::PixelFormat& format,
                              qbs::DecodeThreads* threads = nullptr,
                              qbs::DecodedDetail detail = qbs::DecodedDetail::kStatistics);
// The bitmap read once forward from a source that cannot tell its length, as a pipe is.
Picture DecodeForward(const Bitmap& bitmap, qbs::PixelFormat format,
                      qbs::DecodedDetail detail = qbs::DecodedDetail::kStatistics);
// The same with no sink.
qbs::DecodedFacts DecodeForwardFacts(const Bitmap& bitmap, qbs::PixelFormat format,
                                     qbs::DecodedDetail detail = qbs::DecodedDetail::kStatistics);

// Every fact of actual is expected's: two ways of decoding one picture (a file and a pipe, one
// thread and bands). Both must be hashed.
void ExpectSameFacts(const qbs::DecodedFacts& actual, const qbs::DecodedFacts& expected);
// The facts a decoding for its faults alone gives too: the status and its reason, the counts of
// set and unset pixels, and the faults.
void ExpectSameFaults(const qbs::DecodedFacts& actual, const qbs::DecodedFacts& expected);

// One character a pixel, rows bottom first separated by '/': '.' unset, a digit for the palette
// entry of that color, 'x' for (0, 0, 0, 255), '?' for any other color.
std::string Shown(const Picture& picture, const qbs::PixelFormat& format);
// The RGBA picture that Shown() shows as shown: the inverse, for the palette's first ten entries.
std::vector<uint8_t> PictureOf(const std::string& shown, const qbs::PixelFormat& format);

struct Hash {
    uint64_t high;
    uint64_t low;
    bool operator==(const Hash& other) const { return high == other.high && low == other.low; }
};
Hash HashOf(const std::vector<uint8_t>& rgba);
Hash HashOf(const qbs::DecodedFacts& facts);

}  // namespace qbs_test

#endif

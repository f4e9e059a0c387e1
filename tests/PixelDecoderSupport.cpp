/*
 * Carries bitmaps built in memory through the decoder and puts the results into a form that tests
 * can compare. A bitmap's bytes go through a temporary file or a forward-only source into a
 * stream, and from there to DecodePixels. With a sink the pieces are collected into a Picture;
 * without one only the facts come back. Shown and PictureOf translate between RGBA and text
 * through the format's palette, so they need the format that the picture was decoded with.
 */
#include "PixelDecoderSupport.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "bitmap/BitmapFile.h"
#include "decode/RgbaHash.h"

namespace qbs_test {

namespace {

// Appends each piece as it arrives, even a misplaced one, so rgba holds what was really delivered
// while inOrder records the breach. It writes into the caller's Picture, which must outlive it.
class CollectingSink : public qbs::RowSink {
public:
    CollectingSink(uint32_t width, uint32_t height, Picture& picture)
        : width_(width), height_(height), picture_(picture) {}

    void Row(uint32_t y, uint32_t x, const uint8_t* rgba, uint32_t count) override {
        // Rows count from the top but are stored bottom first: in a 4 x 2 picture, y = 1, x = 2
        // belongs at pixel 2, and y = 0, x = 0 at pixel 4. For y past the height the subtraction
        // wraps, which the next test catches by checking y itself.
        const uint64_t at = uint64_t{height_ - 1 - y} * width_ + x;
        // The piece must start exactly where the collected pixels end, so a gap, a repeat or a
        // swap shows at once. The 64-bit sum keeps x + count from wrapping.
        if (y >= height_ || x + uint64_t{count} > width_ || at != picture_.rgba.size() / 4) {
            picture_.inOrder = false;
        }
        picture_.rgba.insert(picture_.rgba.end(), rgba, rgba + 4 * std::size_t{count});
    }

private:
    uint32_t width_;
    uint32_t height_;
    Picture& picture_;
};

Picture DecodeOpened(qbs::BitmapStream& stream, const qbs::PixelFormat& format,
                     qbs::DecodeThreads* threads = nullptr,
                     qbs::DecodedDetail detail = qbs::DecodedDetail::kStatistics) {
    Picture picture;
    const uint32_t width = format.width > 0 ? static_cast<uint32_t>(format.width) : 0;
    // Subtracting as unsigned gives the magnitude of any negative height, -600 becoming 600, and
    // also holds for INT32_MIN, whose negation would overflow an int.
    const uint32_t height = format.height < 0 ? 0u - static_cast<uint32_t>(format.height)
                                              : static_cast<uint32_t>(format.height);
    CollectingSink sink(width, height, picture);
    picture.facts = qbs::DecodePixels(stream, format, &sink, threads, detail);
    picture.bytesRead = stream.BytesRead();
    return picture;
}

}  // namespace

Bitmap Paletted(uint16_t bitsPerPixel, int32_t width, int32_t height, int entries) {
    Bitmap bitmap;
    bitmap.bitsPerPixel = bitsPerPixel;
    bitmap.width = width;
    bitmap.height = height;
    for (int i = 0; i < entries; ++i) {
        // The cast keeps the low 8 bits: entry 3 is (31, 32, 33), while entry 26 has base 260 -
        // 256 = 4 and is (5, 6, 7).
        const auto base = static_cast<uint8_t>(10 * i);
        bitmap.AddPaletteEntry(static_cast<uint8_t>(base + 1), static_cast<uint8_t>(base + 2),
                               static_cast<uint8_t>(base + 3));
    }
    return bitmap;
}

Bitmap WithPixels(Bitmap bitmap, std::vector<uint8_t> pixels) {
    bitmap.pixels = std::move(pixels);
    return bitmap;
}

qbs::PixelFormat FormatOf(const Bitmap& bitmap, qbs::PixelEncoding encoding) {
    qbs::PixelFormat format{};
    format.width = bitmap.width;
    format.height = bitmap.height;
    format.bitsPerPixel = bitmap.bitsPerPixel;
    format.encoding = encoding;
    format.paletteColors = static_cast<uint32_t>(bitmap.palette.size() / 4);
    for (uint32_t i = 0; i < format.paletteColors && i < qbs::kMaxPaletteColors; ++i) {
        // Palette bytes lie in the file's order, blue first, so they are picked backwards: 13, 12,
        // 11 becomes red 11, green 12, blue 13.
        format.palette[i] = {bitmap.palette[4 * i + 2], bitmap.palette[4 * i + 1],
                             bitmap.palette[4 * i]};
    }
    // A negative offset means that none was set, and the pixels then follow the 54 bytes of
    // headers and the palette: with ten entries, 54 + 40 = 94.
    format.pixelDataOffset = bitmap.pixelDataOffset >= 0
                                 ? static_cast<uint32_t>(bitmap.pixelDataOffset)
                                 : static_cast<uint32_t>(54 + bitmap.palette.size());
    // The length is taken from the bitmap as it is now, so its palette and pixels must be final
    // before this call.
    format.fileLength = bitmap.Bytes().size();
    return format;
}

Picture Decode(const Bitmap& bitmap, const qbs::PixelFormat& format, qbs::DecodeThreads* threads,
               qbs::DecodedDetail detail) {
    TempDir dir;
    const std::string path = dir.File("decoded.bmp");
    WriteFile(path, bitmap.Bytes());
    qbs::BitmapStream stream;
    if (!stream.Open(path.c_str())) {
        // A file that cannot be opened gives an empty picture marked out of order, so a test that
        // checks inOrder fails.
        Picture none;
        none.inOrder = false;
        return none;
    }
    return DecodeOpened(stream, format, threads, detail);
}

Picture DecodeForward(const Bitmap& bitmap, qbs::PixelFormat format, qbs::DecodedDetail detail) {
    // Replaces the length that FormatOf filled in, since a forward source has none to offer. The
    // format is a copy, so the caller's keeps its own.
    format.fileLength = UINT64_MAX;
    ForwardSource source(bitmap.Bytes());
    qbs::BitmapStream stream;
    stream.OpenSource(source);
    return DecodeOpened(stream, format, nullptr, detail);
}

qbs::DecodedFacts DecodeForwardFacts(const Bitmap& bitmap, qbs::PixelFormat format,
                                     qbs::DecodedDetail detail) {
    format.fileLength = UINT64_MAX;
    ForwardSource source(bitmap.Bytes());
    qbs::BitmapStream stream;
    stream.OpenSource(source);
    return qbs::DecodePixels(stream, format, nullptr, nullptr, detail);
}

qbs::DecodedFacts DecodeFacts(const Bitmap& bitmap, const qbs::PixelFormat& format,
                              qbs::DecodeThreads* threads, qbs::DecodedDetail detail) {
    TempDir dir;
    const std::string path = dir.File("decoded.bmp");
    WriteFile(path, bitmap.Bytes());
    qbs::BitmapStream stream;
    if (!stream.Open(path.c_str())) return qbs::DecodedFacts{};
    return qbs::DecodePixels(stream, format, nullptr, threads, detail);
}

void ExpectSameFaults(const qbs::DecodedFacts& actual, const qbs::DecodedFacts& expected) {
    EXPECT_EQ(actual.status, expected.status);
    // Compares the text of the two reasons, not their addresses.
    EXPECT_STREQ(actual.reason, expected.reason);
    EXPECT_EQ(actual.pixelsSet, expected.pixelsSet);
    EXPECT_EQ(actual.pixelsUnset, expected.pixelsUnset);
    EXPECT_EQ(actual.paletteIndexOutOfRange, expected.paletteIndexOutOfRange);
    EXPECT_EQ(actual.rleRunPastRow, expected.rleRunPastRow);
    EXPECT_EQ(actual.rlePastLastRow, expected.rlePastLastRow);
    EXPECT_EQ(actual.rleStreamTruncated, expected.rleStreamTruncated);
    EXPECT_EQ(actual.rlePixelsUnset, expected.rlePixelsUnset);
}

void ExpectSameFacts(const qbs::DecodedFacts& actual, const qbs::DecodedFacts& expected) {
    ExpectSameFaults(actual, expected);
    EXPECT_EQ(actual.distinctColors, expected.distinctColors);
    EXPECT_EQ(actual.alphaUsed, expected.alphaUsed);
    // The averages are compared exactly, with no tolerance, so both ways of decoding must arrive
    // at the same value.
    EXPECT_EQ(actual.averageRed, expected.averageRed);
    EXPECT_EQ(actual.averageGreen, expected.averageGreen);
    EXPECT_EQ(actual.averageBlue, expected.averageBlue);
    EXPECT_EQ(actual.averageAlpha, expected.averageAlpha);
    // Without this, two unhashed results could agree on meaningless hash fields. A failure leaves
    // only this function; the calling test goes on.
    ASSERT_TRUE(expected.hashed);
    EXPECT_TRUE(actual.hashed);
    EXPECT_EQ(actual.hashHigh, expected.hashHigh);
    EXPECT_EQ(actual.hashLow, expected.hashLow);
}

std::string Shown(const Picture& picture, const qbs::PixelFormat& format) {
    const uint32_t width = static_cast<uint32_t>(format.width);
    std::string shown;
    for (std::size_t i = 0; i + 4 <= picture.rgba.size(); i += 4) {
        // The separator goes before the first pixel of each row but the first, so there is none at
        // the end: four pixels at width 2 give "11/33".
        if (i > 0 && width > 0 && (i / 4) % width == 0) shown += '/';
        const uint8_t* p = &picture.rgba[i];
        char c = '?';
        if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) c = '.';
        if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255) c = 'x';
        // Runs after the 'x' test, so an opaque black that is in the palette shows as its digit.
        // Ten entries are the limit of one character, and of equal colors the lowest entry wins.
        for (uint32_t e = 0; e < format.paletteColors && e < 10 && p[3] == 255; ++e) {
            const qbs::PaletteColor& color = format.palette[e];
            if (color.red == p[0] && color.green == p[1] && color.blue == p[2]) {
                c = static_cast<char>('0' + e);
                break;
            }
        }
        shown += c;
    }
    return shown;
}

std::vector<uint8_t> PictureOf(const std::string& shown, const qbs::PixelFormat& format) {
    std::vector<uint8_t> rgba;
    for (const char c : shown) {
        if (c == '/') continue;
        if (c >= '0' && c <= '9') {
            // The digit is not checked against paletteColors, so shown should name only entries
            // that the format has.
            const qbs::PaletteColor& color = format.palette[c - '0'];
            rgba.insert(rgba.end(), {color.red, color.green, color.blue, 255});
        } else {
            rgba.insert(rgba.end(), {0, 0, 0, static_cast<uint8_t>(c == 'x' ? 255 : 0)});
        }
    }
    return rgba;
}

Hash HashOf(const std::vector<uint8_t>& rgba) {
    qbs::RgbaHash hash;
    hash.Add(rgba.data(), rgba.size());
    Hash digest{};
    hash.Digest(&digest.high, &digest.low);
    return digest;
}

// Copies the fields whether or not a hash was made, so check facts.hashed separately.
Hash HashOf(const qbs::DecodedFacts& facts) { return {facts.hashHigh, facts.hashLow}; }

}  // namespace qbs_test

// The decoder asked for its faults only (a check line's decoding): every depth and encoding meets
// the faults, the status and the counts of a full decoding, from a file and from a pipe, hands a
// sink the same picture, and leaves the colors, the sums and the hash out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PixelDecoderSupport.h"
#include "TestSupport.h"
#include "TestThreads.h"
#include "bitmap/BitmapFile.h"

namespace {

using namespace qbs_test;
using qbs::DecodedDetail;
using qbs::PixelEncoding;

Bitmap Direct(uint16_t bitsPerPixel, int32_t width, int32_t height, std::vector<uint8_t> pixels) {
    Bitmap bitmap;
    bitmap.bitsPerPixel = bitsPerPixel;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels = std::move(pixels);
    return bitmap;
}

Bitmap Rle(uint16_t bitsPerPixel, int32_t width, int32_t height, std::vector<uint8_t> stream) {
    Bitmap bitmap = WithPixels(Paletted(bitsPerPixel, width, height, 10), std::move(stream));
    bitmap.compression = bitsPerPixel == 8 ? 1 : 2;
    return bitmap;
}

Bitmap PixelsPastTheFile() {
    Bitmap bitmap = Direct(24, 2, 2, {1, 2, 3, 4, 5, 6, 0, 0});
    bitmap.pixelDataOffset = 4096;
    return bitmap;
}

struct FaultsCase {
    const char* name;
    Bitmap bitmap;
};

PixelEncoding EncodingOf(const Bitmap& bitmap) {
    switch (bitmap.compression) {
        case 1: return PixelEncoding::kRle8;
        case 2: return PixelEncoding::kRle4;
        default: return PixelEncoding::kUncompressed;
    }
}

void PrintTo(const FaultsCase& c, std::ostream* out) { *out << c.name; }

// What a decoding for faults only gives as a full one does, and what it leaves out.
void ExpectTheFaultsOf(const qbs::DecodedFacts& actual, const qbs::DecodedFacts& full) {
    ExpectSameFaults(actual, full);
    EXPECT_EQ(actual.distinctColors, 0u);
    EXPECT_FALSE(actual.alphaUsed);
    EXPECT_EQ(actual.averageRed, 0.0);
    EXPECT_EQ(actual.averageAlpha, 0.0);
    EXPECT_FALSE(actual.hashed);
}

class FaultsOnly : public ::testing::TestWithParam<FaultsCase> {};

TEST_P(FaultsOnly, MeetTheFaultsAndCountsOfAFullDecoding) {
    const FaultsCase& c = GetParam();
    const qbs::PixelFormat format = FormatOf(c.bitmap, EncodingOf(c.bitmap));
    const Picture full = Decode(c.bitmap, format);
    const Picture watched = Decode(c.bitmap, format, nullptr, DecodedDetail::kFaultsOnly);
    {
        SCOPED_TRACE("with a sink");
        ExpectTheFaultsOf(watched.facts, full.facts);
        EXPECT_EQ(watched.rgba, full.rgba);
        EXPECT_TRUE(watched.inOrder);
    }
    {
        SCOPED_TRACE("with no sink");
        ExpectTheFaultsOf(DecodeFacts(c.bitmap, format, nullptr, DecodedDetail::kFaultsOnly),
                          full.facts);
    }
    // A pipe knows no length: its rows end where its bytes do.
    SCOPED_TRACE("from a pipe");
    const Picture fullPiped = DecodeForward(c.bitmap, format);
    const Picture piped = DecodeForward(c.bitmap, format, DecodedDetail::kFaultsOnly);
    ExpectTheFaultsOf(piped.facts, fullPiped.facts);
    EXPECT_EQ(piped.rgba, fullPiped.rgba);
    ExpectTheFaultsOf(DecodeForwardFacts(c.bitmap, format, DecodedDetail::kFaultsOnly),
                      fullPiped.facts);
}

// Each depth with a palette that holds every index and one that does not; rows cut short and
// pixel data past the file; RLE that leaves its rows, ends early, or runs top-down.
INSTANTIATE_TEST_SUITE_P(
    Depths, FaultsOnly,
    ::testing::Values(
        FaultsCase{"1 bit, index 1 past a palette of one",
                   WithPixels(Paletted(1, 10, 1, 1), {0xB0, 0x40, 0, 0})},
        FaultsCase{"1 bit, a full palette", WithPixels(Paletted(1, 10, 1, 2), {0xB0, 0x40, 0, 0})},
        FaultsCase{"2 bits, a full palette", WithPixels(Paletted(2, 5, 1, 4), {0x1B, 0xC0, 0, 0})},
        FaultsCase{"4 bits, an index past 3 entries",
                   WithPixels(Paletted(4, 2, 1, 3), {0x2F, 0, 0, 0})},
        FaultsCase{"4 bits, a full palette, two rows",
                   WithPixels(Paletted(4, 3, 2, 16), {0x12, 0xF0, 0, 0, 0x3E, 0x10, 0, 0})},
        FaultsCase{"8 bits, an index past 2 entries",
                   WithPixels(Paletted(8, 3, 1, 2), {1, 0, 2, 0})},
        FaultsCase{"8 bits, a full palette", WithPixels(Paletted(8, 3, 1, 256), {1, 0, 255, 0})},
        FaultsCase{"16 bits, the last row cut short",
                   Direct(16, 2, 2, {0x1F, 0x00, 0x00, 0x7C, 0xE0})},
        FaultsCase{"24 bits, the last row cut short",
                   Direct(24, 2, 2, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10})},
        FaultsCase{"32 bits, top-down",
                   Direct(32, 2, -2, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 1, 2, 3, 0})},
        FaultsCase{"24 bits, the pixel data past the file", PixelsPastTheFile()},
        FaultsCase{"24 bits, the last row's padding past the file",
                   Direct(24, 1, 3, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9})},
        FaultsCase{"8 bits, two rows and one byte of a third, a full palette",
                   WithPixels(Paletted(8, 5, 3, 256),
                              {1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8, 9, 10, 0, 0, 0, 11})},
        FaultsCase{"4 bits, top-down, cut inside the top row, a full palette",
                   WithPixels(Paletted(4, 7, -2, 16), {0x12, 0x34, 0x56, 0x70, 0xAB})},
        FaultsCase{"an empty picture", Direct(24, 0, 2, {})},
        FaultsCase{"RLE8, a run past its row and an index past the palette",
                   Rle(8, 4, 2, {6, 1, 0, 0, 0, 3, 2, 12, 3, 0, 0, 1})},
        FaultsCase{"RLE8, a stream that ends early", Rle(8, 4, 2, {4, 1, 2, 3})},
        FaultsCase{"RLE4, top-down, a jump past rows",
                   Rle(4, 4, -3, {4, 0x12, 0, 0, 0, 2, 1, 1, 3, 0x34, 0, 1})}));

// With threads lent and no sink, nothing is left that a band could share: one thread decodes.
TEST(PixelDecoderFaultsOnly, TakeNoBandsWithoutASink) {
    const Bitmap bitmap = SolidBitmap(1500, 1000, 24, 1, 2, 3);  // 4.5 MB, past the bands' least
    const qbs::PixelFormat format = FormatOf(bitmap, PixelEncoding::kUncompressed);
    TestThreads threads(4, TestThreads::Order::kSideBySide);
    const qbs::DecodedFacts facts =
        DecodeFacts(bitmap, format, &threads, DecodedDetail::kFaultsOnly);
    EXPECT_EQ(threads.tasksRun(), 0u);
    EXPECT_EQ(facts.status, qbs::DecodeStatus::kComplete);
    EXPECT_EQ(facts.pixelsSet, 1500u * 1000u);
    // A full decoding takes bands for it, where this system's streams read side by side.
    TempDir dir;
    const std::string path = dir.File("large.bmp");
    WriteFile(path, bitmap.Bytes());
    qbs::BitmapStream stream;
    ASSERT_TRUE(stream.Open(path.c_str()));
    DecodeFacts(bitmap, format, &threads);
    EXPECT_EQ(threads.tasksRun() > 0, stream.ReadsShared());
}

}  // namespace

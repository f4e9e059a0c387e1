// Large uncompressed pictures decoded in bands on lent threads: the same facts, hash and rows as on
// one thread, at every depth bands take, bottom-up and top-down, whatever the threads and however
// the caller runs the tasks; and the pictures that bands leave to one thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ForwardBytes.h"
#include "PixelDecoderSupport.h"
#include "TestSupport.h"
#include "TestThreads.h"
#include "bitmap/BitmapFile.h"
#include "decode/Bands.h"

namespace {

using namespace qbs_test;
using qbs::PixelEncoding;

uint64_t noise = 0x243F6A8885A308D3u;

uint8_t Noise() {
    noise ^= noise << 13;
    noise ^= noise >> 7;
    noise ^= noise << 17;
    return static_cast<uint8_t>(noise >> 32);
}

struct BandCase {
    const char* name;
    uint16_t bitsPerPixel;
    PixelEncoding encoding;
    int32_t width;
    int32_t height;
    uint32_t paletteEntries;
    uint32_t masks[4];  // R, G, B, A at 16 and 32 bits
    uint32_t values;    // each stored byte is below this (few colors), or 256
    bool collect;       // the rows too, not only the facts (pictures of up to 20 MB of RGBA)
};

void PrintTo(const BandCase& c, std::ostream* out) { *out << c.name; }

// Every pixel byte of noise below c.values; each row's padding too, which no pixel reads.
Bitmap BandBitmap(const BandCase& c) {
    Bitmap bitmap;
    bitmap.bitsPerPixel = c.bitsPerPixel;
    bitmap.width = c.width;
    bitmap.height = c.height;
    for (uint32_t i = 0; i < c.paletteEntries; ++i) bitmap.AddPaletteEntry(Noise(), Noise(), Noise());
    const uint64_t stride = (uint64_t{static_cast<uint32_t>(c.width)} * c.bitsPerPixel + 31) / 32 * 4;
    const uint64_t rows = static_cast<uint64_t>(c.height < 0 ? -int64_t{c.height} : c.height);
    bitmap.pixels.resize(stride * rows);
    for (uint8_t& byte : bitmap.pixels) byte = static_cast<uint8_t>(Noise() % c.values);
    return bitmap;
}

qbs::PixelFormat BandFormat(const Bitmap& bitmap, const BandCase& c) {
    qbs::PixelFormat format = FormatOf(bitmap, c.encoding);
    format.redMask = c.masks[0];
    format.greenMask = c.masks[1];
    format.blueMask = c.masks[2];
    format.alphaMask = c.masks[3];
    return format;
}

// Whether this system's streams read with positional reads, which bands need (not on Windows).
bool SystemReadsShared() {
    TempDir dir;
    const std::string path = dir.File("probe.bmp");
    WriteFile(path, std::vector<uint8_t>{1, 2, 3});
    qbs::BitmapStream stream;
    return stream.Open(path.c_str()) && stream.ReadsShared();
}

class Bands : public ::testing::TestWithParam<BandCase> {};

TEST_P(Bands, GiveTheFactsAndRowsOfOneThread) {
    const BandCase& c = GetParam();
    const Bitmap bitmap = BandBitmap(c);
    const qbs::PixelFormat format = BandFormat(bitmap, c);
    const Picture one = c.collect ? Decode(bitmap, format) : Picture{DecodeFacts(bitmap, format), {}, true, 0};
    ASSERT_EQ(one.facts.status, qbs::DecodeStatus::kComplete);
    // Pictures of fewer than 8 bits a pixel are left to one thread: their hash is their work.
    const bool banded = SystemReadsShared() && c.bitsPerPixel >= 8;
    for (const TestThreads::Order order : {TestThreads::Order::kSideBySide, TestThreads::Order::kOneAfterAnother}) {
        for (const uint32_t width : {2u, 5u, 32u}) {
            SCOPED_TRACE(std::to_string(width) + (order == TestThreads::Order::kSideBySide ? " side by side" : " one after another"));
            TestThreads threads(width, order);
            const Picture picture = c.collect ? Decode(bitmap, format, &threads)
                                              : Picture{DecodeFacts(bitmap, format, &threads), {}, true, 0};
            EXPECT_EQ(threads.tasksRun() > 0, banded);
            ExpectSameFacts(picture.facts, one.facts);
            EXPECT_TRUE(picture.inOrder);
            EXPECT_TRUE(picture.rgba == one.rgba);
        }
    }
}

// Each case has more than 4 MiB of pixel data and bands of a few hundred rows, the last one short.
INSTANTIATE_TEST_SUITE_P(
    Depths, Bands,
    ::testing::Values(
        BandCase{"24 bits of noise 1001 wide", 24, PixelEncoding::kUncompressed, 1001, 1500, 0, {}, 256, true},
        BandCase{"24 bits top-down", 24, PixelEncoding::kUncompressed, 1001, -1500, 0, {}, 256, true},
        BandCase{"24 bits of 8 colors: tables merged, not bitsets", 24, PixelEncoding::kUncompressed, 1001, 1500,
                 0, {}, 2, true},
        BandCase{"32 bits with alpha", 32, PixelEncoding::kBitFields, 1100, 1000, 0,
                 {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, 256, true},
        BandCase{"32 bits through 10-bit masks", 32, PixelEncoding::kBitFields, 1100, 1000, 0,
                 {0x3FF00000, 0x000FFC00, 0x000003FF, 0}, 256, false},
        BandCase{"16 bits 5-6-5", 16, PixelEncoding::kBitFields, 1500, 1500, 0, {0xF800, 0x07E0, 0x001F, 0},
                 256, true},
        BandCase{"8 bits, indices past a palette of 250", 8, PixelEncoding::kUncompressed, 2201, 2000, 250, {},
                 256, false},
        BandCase{"4 bits top-down", 4, PixelEncoding::kUncompressed, 2990, -3000, 16, {}, 256, false},
        BandCase{"1 bit", 1, PixelEncoding::kUncompressed, 6000, 5600, 2, {}, 256, false}));

// A file cut short after its length was taken (someone else's, written or truncated meanwhile):
// the bands read what is left, as one thread does, and tell the same partial picture.
TEST(Bands, ReadAFileCutShortAsOneThreadDoes) {
    if (!SystemReadsShared()) GTEST_SKIP() << "bands need positional reads";
    TempDir dir;
    const std::string path = dir.File("cut.bmp");
    const BandCase c{"", 24, PixelEncoding::kUncompressed, 1001, 1500, 0, {}, 256, true};
    const Bitmap bitmap = BandBitmap(c);
    const qbs::PixelFormat format = BandFormat(bitmap, c);
    std::vector<uint8_t> bytes = bitmap.Bytes();
    bytes.resize(bytes.size() / 2 + 5);  // mid-row, in a band the threads share
    WriteFile(path, bytes);
    const auto decode = [&](qbs::DecodeThreads* threads) {
        qbs::BitmapStream stream;
        EXPECT_TRUE(stream.Open(path.c_str()));
        return qbs::DecodePixels(stream, format, nullptr, threads);
    };
    const qbs::DecodedFacts one = decode(nullptr);
    EXPECT_EQ(one.status, qbs::DecodeStatus::kPartial);
    for (const TestThreads::Order order : {TestThreads::Order::kSideBySide, TestThreads::Order::kOneAfterAnother}) {
        TestThreads threads(4, order);
        ExpectSameFacts(decode(&threads), one);
        EXPECT_GT(threads.tasksRun(), 0u);
    }
}

// What bands cannot take, or need not: the one-thread decoding, whatever the threads.
TEST(Bands, AreLeftOutWhereTheyCannotOrNeedNotBe) {
    TempDir dir;
    const std::string path = dir.File("large.bmp");
    const BandCase c{"", 24, PixelEncoding::kUncompressed, 1001, 1500, 0, {}, 256, true};
    const Bitmap bitmap = BandBitmap(c);
    WriteFile(path, bitmap.Bytes());
    qbs::BitmapStream stream;
    ASSERT_TRUE(stream.Open(path.c_str()));
    const qbs::PixelFormat format = BandFormat(bitmap, c);
    TestThreads two(2, TestThreads::Order::kSideBySide);
    TestThreads one(1, TestThreads::Order::kSideBySide);
    EXPECT_EQ(qbs::DecodesInBands(stream, format, 1001, 1500, &two), stream.ReadsShared());
    EXPECT_FALSE(qbs::DecodesInBands(stream, format, 1001, 1500, &one));
    EXPECT_FALSE(qbs::DecodesInBands(stream, format, 1001, 1500, nullptr));
    // 4 MiB of pixel data and no more.
    EXPECT_FALSE(qbs::DecodesInBands(stream, format, 1001, (4u << 20) / 3004, &two));
    qbs::PixelFormat cut = format;
    cut.fileLength -= 1;  // the last row one byte short
    EXPECT_FALSE(qbs::DecodesInBands(stream, cut, 1001, 1500, &two));
    qbs::PixelFormat rle = format;
    rle.encoding = PixelEncoding::kRle24;
    EXPECT_FALSE(qbs::DecodesInBands(stream, rle, 1001, 1500, &two));
    // A stream read forward once has no positional reads.
    ForwardSource source(bitmap.Bytes());
    qbs::BitmapStream forward;
    forward.OpenSource(source);
    EXPECT_FALSE(qbs::DecodesInBands(forward, format, 1001, 1500, &two));
}

}  // namespace

// The decoder on RLE8, RLE4 and RLE24 streams: each code, each way a stream leaves the picture or
// ends early and the anomaly it names, the same picture as in other encodings, and a width of
// 2^31 - 1 costing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "PixelDecoderSupport.h"
#include "TestSupport.h"
#include "decode/RgbaHash.h"
#include "report/BitmapAnalysis.h"

namespace {

using namespace qbs_test;
using qbs::DecodeStatus;
using qbs::PixelEncoding;

// Hand-written RLE streams are wrapped in a bitmap and decoded, and the pixels, status and flags
// are compared with what the codes should give. A case holds the stream and its outcome; one
// parameterized test runs the case tables of all three encodings, building the bitmap first, then
// the format, then the picture. The separate tests below reuse the same builder with an empty name
// and expected picture, and check what a table cannot: equal hashes across encodings and row
// orders, an index past the palette, and sizes too large to hash.
struct RleCase {
    const char* name;
    PixelEncoding encoding;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> stream;
    std::string shown;  // bottom row first, as in Shown()
    bool complete;      // else the stream is truncated and the picture partial
    bool runPastRow;
    bool pastLastRow;
};

// GoogleTest finds this overload through the argument's namespace and prints a failing case by its
// name; without it the struct would be dumped as bytes.
void PrintTo(const RleCase& c, std::ostream* out) { *out << c.name; }

// Entry i is (10i + 1, 10i + 2, 10i + 3) for RLE8 and RLE4. RLE24 colors are written so that
// pixel value i is B = 10i + 3, G = 10i + 2, R = 10i + 1, showing the same digits.
Bitmap RleBitmap(const RleCase& c) {
    Bitmap bitmap;
    bitmap.width = c.width;
    bitmap.height = c.height;
    bitmap.bitsPerPixel = qbs::RleBitsPerPixel(c.encoding);
    bitmap.compression = c.encoding == PixelEncoding::kRle8 ? 1 : 2;
    for (int i = 0; i < 10; ++i) {
        const auto base = static_cast<uint8_t>(10 * i);
        bitmap.AddPaletteEntry(static_cast<uint8_t>(base + 1), static_cast<uint8_t>(base + 2),
                               static_cast<uint8_t>(base + 3));
    }
    bitmap.pixels = c.stream;
    return bitmap;
}

qbs::PixelFormat RleFormat(const Bitmap& bitmap, PixelEncoding encoding) {
    qbs::PixelFormat format = FormatOf(bitmap, encoding);
    return format;
}

class RleCodes : public ::testing::TestWithParam<RleCase> {};

TEST_P(RleCodes, PlacePixelsAsTheCodesSay) {
    const RleCase& c = GetParam();
    const Bitmap bitmap = RleBitmap(c);
    const qbs::PixelFormat format = RleFormat(bitmap, c.encoding);
    const Picture picture = Decode(bitmap, format);
    EXPECT_EQ(Shown(picture, format), c.shown);
    EXPECT_TRUE(picture.inOrder);
    const qbs::DecodedFacts& facts = picture.facts;
    // The hash is of the picture shown, whether a sink takes its rows or not: the two hand the
    // pixels on in pieces of different lengths.
    const Hash expected = HashOf(PictureOf(c.shown, format));
    EXPECT_TRUE(HashOf(facts) == expected);
    EXPECT_TRUE(HashOf(DecodeFacts(bitmap, format)) == expected);
    EXPECT_EQ(facts.status, c.complete ? DecodeStatus::kComplete : DecodeStatus::kPartial);
    EXPECT_EQ(facts.rleStreamTruncated, !c.complete);
    EXPECT_EQ(facts.rleRunPastRow, c.runPastRow);
    EXPECT_EQ(facts.rlePastLastRow, c.pastLastRow);
    const auto unset = static_cast<uint64_t>(std::count(c.shown.begin(), c.shown.end(), '.'));
    EXPECT_EQ(facts.pixelsUnset, unset);
    EXPECT_EQ(facts.rlePixelsUnset, unset > 0);
    EXPECT_EQ(facts.pixelsSet, uint64_t{static_cast<uint32_t>(c.width)} *
                                   static_cast<uint32_t>(c.height < 0 ? -c.height : c.height) -
                                   unset);
    EXPECT_FALSE(facts.paletteIndexOutOfRange);
    EXPECT_TRUE(facts.hashed);
}

constexpr auto k8 = PixelEncoding::kRle8;
constexpr auto k4 = PixelEncoding::kRle4;
constexpr auto k24 = PixelEncoding::kRle24;

const std::vector<RleCase> kRle8Cases = {
    RleCase{"runs, end of line, end of bitmap", k8, 4, 2,
            {2, 1, 2, 2, 0, 0, 4, 0, 0, 1}, "1122/0000", true, false, false},
    RleCase{"a literal of 4", k8, 4, 1, {0, 4, 1, 2, 3, 0, 0, 1}, "1230", true, false, false},
    RleCase{"a literal of 3 is padded to 16 bits", k8, 4, 1,
            {0, 3, 1, 2, 3, 9, 1, 0, 0, 1}, "1230", true, false, false},
    RleCase{"a literal of 6 has no padding", k8, 6, 1, {0, 6, 1, 2, 3, 4, 5, 6, 0, 1},
            "123456", true, false, false},
    RleCase{"a jump leaves pixels unset", k8, 4, 2,
            {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, "1.../...2", true, false, false},
    RleCase{"end of bitmap early leaves the rest unset", k8, 3, 2, {3, 5, 0, 1},
            "555/...", true, false, false},
    RleCase{"codes after the end of bitmap are not read", k8, 4, 1, {2, 1, 0, 1, 2, 2},
            "11..", true, false, false},
    // One unset stretch longer than the hash's staging block takes in: the pixel before it
    // must reach the hash first.
    RleCase{"jumps over more than 256 pixels", k8, 300, 1,
            {1, 1, 0, 2, 255, 0, 0, 2, 42, 0, 1, 2, 0, 1},
            "1" + std::string(297, '.') + "2.", true, false, false},
    RleCase{"a run into the row's padding is dropped silently", k8, 3, 1, {4, 1, 0, 1},
            "111", true, false, false},
    RleCase{"a run past the row's padding", k8, 3, 1, {5, 1, 0, 1}, "111", true, true, false},
    RleCase{"a jump right past the row, then a pixel", k8, 2, 1, {0, 2, 4, 0, 1, 3, 0, 1},
            "..", true, true, false},
    RleCase{"a literal past the row", k8, 2, 2, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1},
            "12/..", true, true, false},
    RleCase{"pixels above the last row", k8, 2, 1, {2, 1, 0, 0, 1, 2, 0, 1}, "11", true,
            false, true},
    RleCase{"a jump above the last row sets nothing", k8, 2, 1, {2, 1, 0, 2, 0, 5, 0, 1},
            "11", true, false, false},
    RleCase{"no end of bitmap", k8, 2, 2, {2, 1, 0, 0, 2, 3}, "11/33", false, false, false},
    RleCase{"the stream ends inside a run", k8, 2, 1, {2}, "..", false, false, false},
    RleCase{"the stream ends inside a jump", k8, 2, 2, {1, 4, 0, 2, 1}, "4./..", false,
            false, false},
    RleCase{"a literal cut short sets what is there", k8, 4, 1, {0, 4, 1, 2}, "12..", false,
            false, false},
    RleCase{"an empty stream", k8, 2, 1, {}, "..", false, false, false}};

const std::vector<RleCase> kRle4Cases = {
    RleCase{"a run alternates its two nibbles", k4, 6, 1, {5, 0x12, 0, 1}, "12121.", true,
            false, false},
    RleCase{"a literal of 3 nibbles in 2 bytes", k4, 3, 1, {0, 3, 0x12, 0x30, 0, 1}, "123",
            true, false, false},
    RleCase{"an odd literal sets its count, and the next code goes on after it", k4, 5, 1,
            {0, 3, 0x12, 0x30, 2, 0x44, 0, 1}, "12344", true, false, false},
    RleCase{"a literal of 5 nibbles is padded to 4 bytes", k4, 5, 1,
            {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, "12345", true, false, false},
    // 1 pixel wide, a row of 4 bytes holds 8 pixels.
    RleCase{"a run into the padding", k4, 1, 1, {8, 0x11, 0, 1}, "1", true, false, false},
    RleCase{"a run past the padding", k4, 1, 1, {9, 0x11, 0, 1}, "1", true, true, false},
    RleCase{"a literal cut short keeps both nibbles of its last byte", k4, 5, 1,
            {0, 5, 0x12, 0x34}, "1234.", false, false, false}};

const std::vector<RleCase> kRle24Cases = {
    RleCase{"a run is a count and B G R", k24, 3, 1, {3, 13, 12, 11, 0, 1}, "111", true,
            false, false},
    RleCase{"a literal of 3 is 9 bytes and a pad", k24, 3, 1,
            {0, 3, 3, 2, 1, 13, 12, 11, 23, 22, 21, 0, 0, 1}, "012", true, false, false},
    RleCase{"a literal of 4 is 12 bytes, no pad", k24, 4, 1,
            {0, 4, 3, 2, 1, 13, 12, 11, 23, 22, 21, 33, 32, 31, 0, 1}, "0123", true, false,
            false},
    // 1 pixel wide, a row of 4 bytes holds 1 whole pixel.
    RleCase{"two pixels 1 wide run past the row", k24, 1, 1, {2, 3, 2, 1, 0, 1}, "0", true,
            true, false},
    RleCase{"a literal cut inside a pixel", k24, 3, 1, {0, 3, 3, 2, 1, 13, 12}, "0..", false,
            false, false}};

INSTANTIATE_TEST_SUITE_P(Rle8, RleCodes, ::testing::ValuesIn(kRle8Cases));
INSTANTIATE_TEST_SUITE_P(Rle4, RleCodes, ::testing::ValuesIn(kRle4Cases));
INSTANTIATE_TEST_SUITE_P(Rle24, RleCodes, ::testing::ValuesIn(kRle24Cases));

// The same streams as files, analysed: each fault the decoder met names its own code, and only
// it. (An RLE24 file needs an OS/2 header, which these are not.)
class RleFaults : public ::testing::TestWithParam<RleCase> {};

TEST_P(RleFaults, NameTheirOwnAnomalies) {
    const RleCase& c = GetParam();
    qbs_test::TempDir folder;
    const std::string path = folder.File("rle.bmp");
    qbs_test::WriteFile(path, RleBitmap(c).Bytes());
    qbs::AnalysisOptions options;
    options.readDeclaredHeader = true;
    options.decodePixels = true;
    qbs::BitmapAnalysis analysis;
    qbs::AnalyzeBitmapFile(path.c_str(), options, analysis);
    ASSERT_TRUE(analysis.hasDecoded);
    const qbs::AnomalySet found = analysis.anomalies;
    EXPECT_EQ(qbs::Contains(found, qbs::Anomaly::kRleRunPastRow), c.runPastRow);
    EXPECT_EQ(qbs::Contains(found, qbs::Anomaly::kRlePastLastRow), c.pastLastRow);
    EXPECT_EQ(qbs::Contains(found, qbs::Anomaly::kRleStreamTruncated), !c.complete);
    EXPECT_EQ(qbs::Contains(found, qbs::Anomaly::kRlePixelsUnset),
              c.shown.find('.') != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rle8, RleFaults, ::testing::ValuesIn(kRle8Cases));
INSTANTIATE_TEST_SUITE_P(Rle4, RleFaults, ::testing::ValuesIn(kRle4Cases));

// A 1000 x 600 picture as bottom-up RLE8, as top-down RLE8 (hashed in three segments of rows) and
// as 8-bit indices: one picture, one hash.
TEST(PixelDecoderRle, TopDownIsHashedBottomRowFirst) {
    const RleCase shape{"", k8, 1000, 600, {}, "", true, false, false};
    Bitmap bottomUp = RleBitmap(shape);
    Bitmap topDown = bottomUp;
    topDown.height = -600;
    Bitmap paletted = bottomUp;
    auto row = [](int r, std::vector<uint8_t>& codes) {
        // A run length is one byte, so a row of 1000 is split into four runs of 250. The index
        // shifts by one per row, so neighboring rows differ and a wrong row order would change the
        // picture and its hash.
        for (int part = 0; part < 4; ++part) codes.insert(codes.end(), {250, static_cast<uint8_t>((r + part) % 10)});
        codes.insert(codes.end(), {0, 0});
    };
    for (int r = 0; r < 600; ++r) {
        row(r, bottomUp.pixels);
        // The first row stored in a top-down file is the top of the picture, which is row 599
        // counted from the bottom.
        row(599 - r, topDown.pixels);
        // x / 250 is the number of the run that covers the pixel, so the indices match the RLE
        // rows. 1000 bytes are a multiple of 4, so the rows need no padding.
        for (int x = 0; x < 1000; ++x) paletted.pixels.push_back(static_cast<uint8_t>((r + x / 250) % 10));
    }
    // End of bitmap may only follow the last row, since decoding stops there.
    bottomUp.pixels.insert(bottomUp.pixels.end(), {0, 1});
    topDown.pixels.insert(topDown.pixels.end(), {0, 1});
    const Picture up = Decode(bottomUp, RleFormat(bottomUp, k8));
    const Picture down = Decode(topDown, RleFormat(topDown, k8));
    const Picture plain = Decode(paletted, FormatOf(paletted, PixelEncoding::kUncompressed));
    ASSERT_TRUE(up.facts.hashed && down.facts.hashed && plain.facts.hashed);
    EXPECT_EQ(down.facts.status, DecodeStatus::kComplete);
    EXPECT_EQ(down.facts.pixelsSet, 600000u);
    EXPECT_TRUE(down.inOrder);
    EXPECT_EQ(down.rgba, plain.rgba);
    EXPECT_EQ(up.rgba, plain.rgba);
    // The rows of the two RLE files come in opposite order, yet both must give the hash of the
    // plain bitmap.
    for (const Picture* p : {&up, &down}) {
        EXPECT_EQ(p->facts.hashHigh, plain.facts.hashHigh);
        EXPECT_EQ(p->facts.hashLow, plain.facts.hashLow);
    }
}

// A top-down RLE picture is read twice whatever its height: here 20 segments of rows, which
// would each have cost a pass of their own, with jumps that cross from one into the next.
TEST(PixelDecoderRle, TopDownIsHashedReadingItsStreamTwice) {
    constexpr int kWidth = 256;
    constexpr int kHeight = 20000;
    Bitmap bitmap = RleBitmap({"", k8, kWidth, -kHeight, {}, "", true, false, false});
    std::vector<int> indices(kWidth * kHeight, -1);  // the stream's order, top row first
    std::vector<uint8_t>& codes = bitmap.pixels;
    for (int row = 0; row < kHeight;) {
        const auto index = static_cast<uint8_t>(row % 10);
        // Jumps inside a segment, and from one (1024 rows) into the next.
        if ((row % 997 == 500 || row % 1024 == 1022) && row + 3 < kHeight) {
            // Right 100 and up 3, five pixels, end of line.
            codes.insert(codes.end(), {0, 2, 100, 3, 5, index, 0, 0});
            std::fill_n(indices.begin() + (row + 3) * kWidth + 100, 5, index);
            row += 4;
        } else {
            // A literal of 16, a run of 239, a run of 1, end of line.
            codes.insert(codes.end(), {0, 16});
            for (int x = 0; x < 16; ++x) {
                codes.push_back(static_cast<uint8_t>(x % 10));
                indices[row * kWidth + x] = x % 10;
            }
            codes.insert(codes.end(), {239, index, 1, static_cast<uint8_t>(9 - index), 0, 0});
            std::fill_n(indices.begin() + row * kWidth + 16, 239, index);
            indices[row * kWidth + 255] = 9 - index;
            row += 1;
        }
    }
    codes.insert(codes.end(), {0, 1});
    const qbs::PixelFormat format = RleFormat(bitmap, k8);
    std::vector<uint8_t> expected;
    for (int row = kHeight; row-- > 0;) {
        for (int x = 0; x < kWidth; ++x) {
            const int index = indices[row * kWidth + x];
            const qbs::PaletteColor color = index < 0 ? qbs::PaletteColor{} : format.palette[index];
            expected.insert(expected.end(), {color.red, color.green, color.blue,
                                             static_cast<uint8_t>(index < 0 ? 0 : 255)});
        }
    }
    const Picture picture = Decode(bitmap, format);
    EXPECT_EQ(picture.facts.status, DecodeStatus::kComplete);
    EXPECT_TRUE(picture.inOrder);
    EXPECT_TRUE(picture.rgba == expected);
    EXPECT_TRUE(HashOf(picture.facts) == HashOf(expected));
    EXPECT_TRUE(picture.facts.rlePixelsUnset);
    // Two passes at most, and the few codes two segments share; the stream is more than the
    // read block holds, so the second pass reads the file again.
    const uint64_t streamBytes = codes.size();
    ASSERT_GT(streamBytes, 256u * 1024);
    EXPECT_LE(picture.bytesRead, 2 * streamBytes + streamBytes / 100);
}

// A row wider than a segment is hashed in pieces; a run crosses from one piece into the next. The
// top-down stream ends inside its last row, in a literal that crosses into the last piece, so that
// only that cut code reaches it.
TEST(PixelDecoderRle, TopDownRowsWiderThanASegmentAreHashedInPieces) {
    constexpr int kWidth = 300000;
    constexpr int kLiteralAt = 262000;  // 262,144 pixels to a segment
    constexpr int kLastRowEnd = kLiteralAt + 200;
    const RleCase shape{"", k8, kWidth, 3, {}, "", true, false, false};
    Bitmap bottomUp = RleBitmap(shape);
    Bitmap topDown = bottomUp;
    topDown.height = -3;
    auto runs = [](int r, int end, std::vector<uint8_t>& codes) {
        for (int x = 0; x < end; x += 250) {
            codes.insert(codes.end(), {250, static_cast<uint8_t>((r + x / 250) % 10)});
        }
    };
    auto literal = [](uint8_t count, std::vector<uint8_t>& codes) {
        codes.insert(codes.end(), {0, count});
        for (int i = 0; i < 200; ++i) codes.push_back(static_cast<uint8_t>(i % 10));
    };
    // Bottom up: the bottom row is cut short by an end of line after a whole literal of 200.
    runs(0, kLiteralAt, bottomUp.pixels);
    literal(200, bottomUp.pixels);
    for (int r = 1; r < 3; ++r) {
        bottomUp.pixels.insert(bottomUp.pixels.end(), {0, 0});
        runs(r, kWidth, bottomUp.pixels);
    }
    bottomUp.pixels.insert(bottomUp.pixels.end(), {0, 1});
    for (int r = 2; r > 0; --r) {
        runs(r, kWidth, topDown.pixels);
        topDown.pixels.insert(topDown.pixels.end(), {0, 0});
    }
    runs(0, kLiteralAt, topDown.pixels);
    literal(250, topDown.pixels);  // 200 of its 250 bytes
    const Picture up = Decode(bottomUp, RleFormat(bottomUp, k8));
    const Picture down = Decode(topDown, RleFormat(topDown, k8));
    ASSERT_TRUE(up.facts.hashed && down.facts.hashed);
    EXPECT_EQ(down.facts.status, DecodeStatus::kPartial);
    EXPECT_TRUE(down.inOrder);
    EXPECT_TRUE(down.rgba == up.rgba);
    EXPECT_TRUE(HashOf(down.facts) == HashOf(up.facts));
    EXPECT_EQ(down.facts.pixelsSet, 2u * kWidth + kLastRowEnd);
}

// Height alone costs nothing: 2^24 + 1 rows of one pixel, one of them set, are hashed.
TEST(PixelDecoderRle, TopDownOfAnyHeightIsHashed) {
    const RleCase c{"", k8, 1, -(64 * 262144 + 1), {2, 1, 0, 1}, "", true, false, false};
    const Bitmap bitmap = RleBitmap(c);
    const qbs::DecodedFacts facts = DecodeFacts(bitmap, RleFormat(bitmap, k8));
    EXPECT_EQ(facts.status, DecodeStatus::kComplete);
    EXPECT_EQ(facts.pixelsSet, 1u);
    EXPECT_EQ(facts.distinctColors, 1u);
    ASSERT_TRUE(facts.hashed);
    // Bottom row first: every row unset but the top one, entry 1.
    qbs::RgbaHash hash;
    const std::vector<uint8_t> zeros(4 * 262144, 0);
    for (int i = 0; i < 64; ++i) hash.Add(zeros.data(), zeros.size());
    const uint8_t top[4] = {11, 12, 13, 255};
    hash.Add(top, 4);
    Hash expected{};
    hash.Digest(&expected.high, &expected.low);
    EXPECT_TRUE(HashOf(facts) == expected);
}

TEST(PixelDecoderRle, IndexPastThePalette) {
    // The run sets index 1, then the literal gives 2, 12 and 0, followed by a pad byte. The final
    // 0 is the fourth pixel of a 3-pixel row and is dropped in the padding.
    RleCase c{"", k8, 3, 1, {1, 1, 0, 3, 2, 12, 0, 0, 0, 1}, "", true, false, false};
    Bitmap bitmap = RleBitmap(c);
    // Index 2 is now the last valid one, so only 12 is out of range, and the picture shows it as
    // x.
    bitmap.palette.resize(4 * 3);  // entries 0 to 2
    const qbs::PixelFormat format = RleFormat(bitmap, k8);
    const Picture picture = Decode(bitmap, format);
    EXPECT_EQ(Shown(picture, format), "12x");
    EXPECT_TRUE(picture.facts.paletteIndexOutOfRange);
}

// The same 4 x 2 picture as RLE8, RLE4, RLE24, 8-bit indices and 24 bits.
TEST(PixelDecoderRle, OnePictureInEveryEncodingHasOneHash) {
    // Each stream spells the bottom row 1, 1, 2, 3 and the top row 3, 3, 3, 3 with a different mix
    // of codes. RLE4, for example, writes the bottom row as two runs, 0x11 for 1, 1 and 0x23 for
    // 2, 3, where RLE8 uses one literal.
    const std::vector<RleCase> rle = {
        {"", k8, 4, 2, {0, 4, 1, 1, 2, 3, 0, 0, 4, 3, 0, 1}, "", true, false, false},
        {"", k4, 4, 2, {2, 0x11, 2, 0x23, 0, 0, 4, 0x33, 0, 1}, "", true, false, false},
        {"", k24, 4, 2, {2, 13, 12, 11, 1, 23, 22, 21, 1, 33, 32, 31, 0, 0, 0, 4, 33, 32, 31,
                         33, 32, 31, 33, 32, 31, 33, 32, 31, 0, 1}, "", true, false, false},
    };
    Bitmap paletted = RleBitmap(rle[0]);
    paletted.pixels = {1, 1, 2, 3, 3, 3, 3, 3};
    const Picture reference = Decode(paletted, FormatOf(paletted, PixelEncoding::kUncompressed));
    Bitmap truecolor = RleBitmap(rle[2]);
    truecolor.palette.clear();
    truecolor.pixels.clear();
    // Each index is written out as the color its palette entry has, so the picture is the same
    // without a palette. Four pixels of 3 bytes make 12 bytes per row, which needs no padding.
    for (int i : {1, 1, 2, 3, 3, 3, 3, 3}) {
        const auto base = static_cast<uint8_t>(10 * i);
        truecolor.AddPixel(static_cast<uint8_t>(base + 1), static_cast<uint8_t>(base + 2),
                           static_cast<uint8_t>(base + 3));
    }
    const Picture direct = Decode(truecolor, FormatOf(truecolor, PixelEncoding::kUncompressed));
    ASSERT_TRUE(reference.facts.hashed);
    EXPECT_EQ(direct.rgba, reference.rgba);
    EXPECT_EQ(direct.facts.hashHigh, reference.facts.hashHigh);
    for (const RleCase& c : rle) {
        const Bitmap bitmap = RleBitmap(c);
        const Picture picture = Decode(bitmap, RleFormat(bitmap, c.encoding));
        EXPECT_EQ(picture.rgba, reference.rgba);
        EXPECT_EQ(picture.facts.hashHigh, reference.facts.hashHigh);
        EXPECT_EQ(picture.facts.hashLow, reference.facts.hashLow);
        // Indices 1, 2 and 3 are the colors in use; the other palette entries are not counted.
        EXPECT_EQ(picture.facts.distinctColors, 3u);
    }
}

// The unset stretches are counted, never stored: nothing of the decoder grows with the width.
TEST(PixelDecoderRle, AWidthOf2To31CostsNoMoreThanASmallOne) {
    // Two pixels of index 1 are set in the bottom row, end of line goes to the next row, the jump
    // moves 255 right and 255 up, and three pixels of index 2 follow before the end code. That
    // makes 5 set pixels, far apart in the picture.
    const RleCase c{"", k8, INT32_MAX, INT32_MAX, {2, 1, 0, 0, 0, 2, 255, 255, 3, 2, 0, 1}, "",
                    true, false, false};
    const Bitmap bitmap = RleBitmap(c);
    const qbs::DecodedFacts facts = DecodeFacts(bitmap, RleFormat(bitmap, k8));
    EXPECT_EQ(facts.status, DecodeStatus::kComplete);
    EXPECT_EQ(facts.pixelsSet, 5u);
    // The product is taken in 64 bits, where (2^31 - 1)^2, just under 2^62, still fits.
    EXPECT_EQ(facts.pixelsUnset, uint64_t{INT32_MAX} * INT32_MAX - 5);
    EXPECT_TRUE(facts.rlePixelsUnset);
    EXPECT_FALSE(facts.rleRunPastRow);
    EXPECT_FALSE(facts.hashed);
    // The average is over set pixels only: (22 + 63) / 5 = 17. Dividing by the whole picture would
    // give nearly 0.
    EXPECT_EQ(facts.averageRed, (2 * 11.0 + 3 * 21.0) / 5);
}

}  // namespace

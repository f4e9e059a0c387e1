// The decoder on uncompressed pixel data: every depth, masks and their scaling, the palette, row
// order and padding, data cut short, what is not decoded, and what the picture's facts count.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "PixelDecoderSupport.h"

namespace {

using namespace qbs_test;
using qbs::DecodeStatus;
using qbs::PixelEncoding;

// Builds bitmaps in memory, decodes them and checks both the RGBA bytes that come out and the
// facts reported beside them. A decoding test fills a Bitmap, derives a PixelFormat from the
// finished bitmap with FormatOf, sets masks or a file length on that format where the case needs
// them, and hands both to Decode, or to DecodeFacts where the declared picture is far too large to
// hold. Expected bytes are four per pixel, the picture's bottom row first, with four zeros for a
// pixel the file did not supply. Mask scaling, palette depths and refused inputs run from tables
// of cases; the tests share no state.
std::vector<uint8_t> Little32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// Returns a copy, so it can be called directly on the temporary that Decode returns.
std::vector<uint8_t> Rgba(const Picture& picture) { return picture.rgba; }

struct MaskCase {
    const char* name;
    uint16_t bitsPerPixel;
    uint32_t mask;   // the red mask; green and blue 0, no alpha
    uint32_t pixel;  // stored little-endian in bitsPerPixel / 8 bytes
    uint8_t red;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of MaskCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

class MaskScaling : public ::testing::TestWithParam<MaskCase> {};

// round(v * 255 / max), half up, with v the masked bits shifted down and max the shifted mask.
TEST_P(MaskScaling, ScalesTheMaskedBitsTo255) {
    const MaskCase& c = GetParam();
    Bitmap bitmap;
    bitmap.bitsPerPixel = c.bitsPerPixel;
    // Four bytes make one whole row at either depth: a 32-bit pixel fills them, while a 16-bit
    // pixel takes the first two and leaves the others as row padding.
    bitmap.pixels = Little32(c.pixel);
    bitmap.pixels.resize(4);
    qbs::PixelFormat format = FormatOf(bitmap, PixelEncoding::kBitFields);
    // Set after FormatOf, as the mask belongs to the format and not to the bitmap. With only red
    // masked, the other two colors must come out 0 and alpha, having no mask, 255.
    format.redMask = c.mask;
    const Picture picture = Decode(bitmap, format);
    EXPECT_EQ(picture.facts.status, DecodeStatus::kComplete);
    EXPECT_EQ(Rgba(picture), (std::vector<uint8_t>{c.red, 0, 0, 255}));
}

// Worked values: 16 of 31 is 16 * 255 / 31 = 131.6, so 132; 1 of 31 is 8.2, so 8; 0x8000 of 0xFFFF
// is 127.502, so 128. For the mask 0b1010 the shift is 1, which makes the maximum 0b101 = 5 and
// the pixel 0b100 = 4, and 4 * 255 / 5 = 204. The 32-bit mask needs 64-bit arithmetic, since 2^31
// * 255 does not fit in 32 bits. The zero mask has a maximum of 0, which must not be divided by.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskScaling,
    ::testing::Values(
        MaskCase{"5 bits, 31 of 31", 16, 0x001F, 31, 255},
        MaskCase{"5 bits, 16 of 31 rounds up to 132", 16, 0x001F, 16, 132},
        MaskCase{"5 bits, 1 of 31 rounds down to 8", 16, 0x001F, 1, 8},
        MaskCase{"5 bits high, 15 of 31 rounds up to 123", 16, 0x7C00, 15u << 10, 123},
        MaskCase{"6 bits, 32 of 63 rounds up to 130", 16, 0x07E0, 32u << 5, 130},
        MaskCase{"bits outside the mask are ignored", 16, 0x07E0, 0xF81F, 0},
        MaskCase{"16 bits wide, 0x8000 of 0xFFFF", 16, 0xFFFF, 0x8000, 128},
        MaskCase{"a mask above the depth reads 0", 16, 0xFFFF0000u, 0xFFFF, 0},
        MaskCase{"8 bits, unchanged", 32, 0x00FF0000, 0x00AB0000, 0xAB},
        MaskCase{"10 bits, 512 of 1023", 32, 0x3FF00000, 512u << 20, 128},
        MaskCase{"32 bits, 2^31 of 2^32 - 1", 32, 0xFFFFFFFFu, 0x80000000u, 128},
        MaskCase{"not one run, 0b1010: 0b1000 is 4 of 5", 32, 0x0000000A, 0x8, 204},
        MaskCase{"a zero mask gives 0", 32, 0, 0xFFFFFFFFu, 0}));

TEST(PixelDecoder, DefaultMasksOf16And32Bits) {
    Bitmap sixteen;
    sixteen.bitsPerPixel = 16;
    sixteen.width = 2;
    sixteen.pixels = {0xFF, 0x7F, 0x10, 0x42};  // 0x7FFF, then 0x4210: 16 in each 5-bit field
    qbs::PixelFormat format = FormatOf(sixteen, PixelEncoding::kUncompressed);
    // Five bits for each color, with bit 15 in none of them. The masks apply to uncompressed data
    // just as they do to bit fields, so the test supplies them itself.
    format.redMask = 0x7C00;
    format.greenMask = 0x03E0;
    format.blueMask = 0x001F;
    EXPECT_EQ(Rgba(Decode(sixteen, format)),
              (std::vector<uint8_t>{255, 255, 255, 255, 132, 132, 132, 255}));

    Bitmap thirtyTwo;
    thirtyTwo.bitsPerPixel = 32;
    // AddPixel takes red first but stores blue first: this pixel reads as 0x40010203, which is why
    // red is masked with 0xFF0000 below.
    thirtyTwo.AddPixel(1, 2, 3, 0x40);  // the fourth byte is no alpha without an alpha mask
    format = FormatOf(thirtyTwo, PixelEncoding::kUncompressed);
    format.redMask = 0xFF0000;
    format.greenMask = 0xFF00;
    format.blueMask = 0xFF;
    const Picture picture = Decode(thirtyTwo, format);
    EXPECT_EQ(Rgba(picture), (std::vector<uint8_t>{1, 2, 3, 255}));
    EXPECT_FALSE(picture.facts.alphaUsed);
}

TEST(PixelDecoder, AlphaComesFromTheAlphaMask) {
    Bitmap bitmap;
    bitmap.bitsPerPixel = 32;
    bitmap.width = 2;
    bitmap.AddPixel(10, 20, 30, 0x80).AddPixel(40, 50, 60, 0xFF);
    qbs::PixelFormat format = FormatOf(bitmap, PixelEncoding::kBitFields);
    format.redMask = 0xFF0000;
    format.greenMask = 0xFF00;
    format.blueMask = 0xFF;
    format.alphaMask = 0xFF000000u;
    const Picture picture = Decode(bitmap, format);
    // The colors come out as stored, not multiplied by their alpha: 10, 20, 30 stay the same at
    // alpha 128.
    EXPECT_EQ(Rgba(picture), (std::vector<uint8_t>{10, 20, 30, 128, 40, 50, 60, 255}));
    EXPECT_TRUE(picture.facts.alphaUsed);
    // 191.5 is exact in a double, so plain equality is enough.
    EXPECT_EQ(picture.facts.averageAlpha, (128.0 + 255.0) / 2);

    // A 4-bit alpha field: 8 of 15 is 136.
    Bitmap sixteen;
    sixteen.bitsPerPixel = 16;
    // Little-endian 0x8000, whose top four bits are 8, then two bytes of padding. 8 * 255 / 15 =
    // 136 exactly, and the three color fields are 0.
    sixteen.pixels = {0x00, 0x80, 0, 0};
    format = FormatOf(sixteen, PixelEncoding::kBitFields);
    format.redMask = 0x0F00;
    format.greenMask = 0x00F0;
    format.blueMask = 0x000F;
    format.alphaMask = 0xF000;
    EXPECT_EQ(Rgba(Decode(sixteen, format)), (std::vector<uint8_t>{0, 0, 0, 136}));
}

// One paletted bitmap and what it should decode to. In the expected text each pixel is the digit
// of its palette index, or x where the index has no entry, and a slash separates rows.
struct PaletteCase {
    const char* name;
    Bitmap bitmap;
    std::string shown;
    bool outOfRange;
};

// Names the case in failure messages, as the overload for MaskCase does.
void PrintTo(const PaletteCase& c, std::ostream* out) { *out << c.name; }

class PaletteDepths : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteDepths, IndexTheirPaletteLeftmostPixelInTheHighBits) {
    const PaletteCase& c = GetParam();
    const qbs::PixelFormat format = FormatOf(c.bitmap, PixelEncoding::kUncompressed);
    const Picture picture = Decode(c.bitmap, format);
    // Holds for the out-of-range cases too: an index without a palette entry raises its own flag
    // but does not make the picture partial.
    EXPECT_EQ(picture.facts.status, DecodeStatus::kComplete);
    EXPECT_EQ(Shown(picture, format), c.shown);
    EXPECT_EQ(picture.facts.paletteIndexOutOfRange, c.outOfRange);
    EXPECT_TRUE(picture.inOrder);
}

// The arguments of Paletted are bits, width, height and number of entries. With 1 bit, 0xB0 0x40
// is 10110000 01000000, whose first ten bits are the ten pixels; the remaining six are padding.
// With 2 bits, 0x1B is 00 01 10 11 and the top of 0xC0 is 11, giving 01233. With 4 bits, 0x2F
// holds the indices 2 and 15, and 15 lies past the three entries, giving 2x.
INSTANTIATE_TEST_SUITE_P(
    Depths, PaletteDepths,
    ::testing::Values(
        PaletteCase{"1 bit, 10 wide", WithPixels(Paletted(1, 10, 1, 2), {0xB0, 0x40, 0, 0}),
                    "1011000001", false},
        PaletteCase{"2 bits, 5 wide", WithPixels(Paletted(2, 5, 1, 4), {0x1B, 0xC0, 0, 0}),
                    "01233", false},
        PaletteCase{"4 bits, 3 wide, 2 rows",
                    WithPixels(Paletted(4, 3, 2, 4), {0x12, 0x30, 0, 0, 0x32, 0x10, 0, 0}),
                    "123/321", false},
        PaletteCase{"8 bits, an index past 2 entries",
                    WithPixels(Paletted(8, 3, 1, 2), {1, 0, 2, 0}), "10x", true},
        PaletteCase{"4 bits, an index past 3 entries",
                    WithPixels(Paletted(4, 2, 1, 3), {0x2F, 0, 0, 0}), "2x", true},
        PaletteCase{"8 bits, no palette", WithPixels(Paletted(8, 1, 1, 0), {0, 0, 0, 0}), "x",
                    true}));

// Rows are padded to 4 bytes and stored bottom row first unless the height is negative.
TEST(PixelDecoder, TopDownAndBottomUpGiveTheSamePictureAndHash) {
    Bitmap bottomUp;
    bottomUp.width = 2;
    bottomUp.height = 2;
    bottomUp.AddPixel(1, 2, 3).AddPixel(4, 5, 6);
    // Two pixels of 3 bytes make 6, so each row needs 2 more to reach a multiple of 4.
    bottomUp.pixels.insert(bottomUp.pixels.end(), {0, 0});
    bottomUp.AddPixel(7, 8, 9).AddPixel(10, 11, 12);
    bottomUp.pixels.insert(bottomUp.pixels.end(), {0, 0});
    Bitmap topDown = bottomUp;
    topDown.height = -2;
    topDown.pixels.clear();
    // The same two rows in the opposite file order: the row that the bottom-up bitmap stores last
    // comes first here.
    topDown.AddPixel(7, 8, 9).AddPixel(10, 11, 12);
    topDown.pixels.insert(topDown.pixels.end(), {0, 0});
    topDown.AddPixel(1, 2, 3).AddPixel(4, 5, 6);
    topDown.pixels.insert(topDown.pixels.end(), {0, 0});

    const Picture up = Decode(bottomUp, FormatOf(bottomUp, PixelEncoding::kUncompressed));
    const Picture down = Decode(topDown, FormatOf(topDown, PixelEncoding::kUncompressed));
    // Bottom row first, whichever way the file stores it. The bottom-up bitmap therefore decodes
    // in file order and the top-down one in reverse.
    const std::vector<uint8_t> expected = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    EXPECT_EQ(up.rgba, expected);
    EXPECT_EQ(down.rgba, expected);
    EXPECT_TRUE(up.inOrder && down.inOrder);
    // The hashes mean something only when both pictures were hashed, so the test stops here
    // otherwise.
    ASSERT_TRUE(up.facts.hashed && down.facts.hashed);
    EXPECT_EQ(up.facts.hashHigh, down.facts.hashHigh);
    EXPECT_EQ(up.facts.hashLow, down.facts.hashLow);
}

// Of a picture too big to hold in one chunk: the rows read in reverse across block ends.
TEST(PixelDecoder, LargeTopDownPictureMatchesItsBottomUpTwin) {
    Bitmap bottomUp;
    bottomUp.width = 1000;
    bottomUp.height = 300;
    Bitmap topDown = bottomUp;
    topDown.height = -300;
    // Here y counts from the bottom of the picture. Each channel is cut to its low 8 bits, and x *
    // y makes neighboring rows differ, so that a row put in the wrong place shows.
    auto pixelAt = [](int x, int y) {
        return std::vector<uint8_t>{static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                    static_cast<uint8_t>(x * y)};
    };
    for (int row = 0; row < 300; ++row) {
        for (int x = 0; x < 1000; ++x) {
            const std::vector<uint8_t> up = pixelAt(x, row);
            // Row 0 of the top-down file is the picture's top, y = 299. No padding is added to
            // either bitmap, as 1000 pixels of 3 bytes are 3000, already a multiple of 4.
            const std::vector<uint8_t> down = pixelAt(x, 299 - row);
            bottomUp.AddPixel(up[0], up[1], up[2]);
            topDown.AddPixel(down[0], down[1], down[2]);
        }
    }
    const Picture up = Decode(bottomUp, FormatOf(bottomUp, PixelEncoding::kUncompressed));
    const Picture down = Decode(topDown, FormatOf(topDown, PixelEncoding::kUncompressed));
    EXPECT_EQ(up.rgba, down.rgba);
    EXPECT_EQ(up.facts.hashHigh, down.facts.hashHigh);
    EXPECT_EQ(up.facts.hashLow, down.facts.hashLow);
    EXPECT_EQ(up.facts.pixelsSet, 300000u);
    // The green byte of pixel 7 in the top row, which comes last in the output. Green holds y, so
    // it is 299 - 256 = 43; this pins the row order itself, which comparing the two pictures with
    // each other would not.
    EXPECT_EQ(up.rgba[4 * (299 * 1000 + 7) + 1], 299 % 256);
}

// The same 3 x 2 picture as 24 bits, 8-bit palette indices and 32 bits with masks.
TEST(PixelDecoder, OnePictureInThreeEncodingsHasOneHash) {
    Bitmap truecolor;
    truecolor.width = 3;
    truecolor.height = 2;
    truecolor.AddPixel(11, 12, 13).AddPixel(21, 22, 23).AddPixel(11, 12, 13);
    // Three pixels take 9 bytes, so 3 bytes of padding bring the row to 12.
    truecolor.pixels.insert(truecolor.pixels.end(), {0, 0, 0});
    truecolor.AddPixel(21, 22, 23).AddPixel(21, 22, 23).AddPixel(11, 12, 13);
    truecolor.pixels.insert(truecolor.pixels.end(), {0, 0, 0});

    // Starts with no entries, so that the two added next get the indices 0 and 1.
    Bitmap paletted = Paletted(8, 3, 2, 0);
    paletted.AddPaletteEntry(11, 12, 13).AddPaletteEntry(21, 22, 23);
    paletted.pixels = {0, 1, 0, 0, 1, 1, 0, 0};

    Bitmap masked;
    masked.bitsPerPixel = 32;
    masked.width = 3;
    masked.height = 2;
    // The same sequence as the palette indices above, without their padding: 32-bit rows are
    // always a multiple of 4 bytes long.
    for (int i : {0, 1, 0, 1, 1, 0}) {
        i == 0 ? masked.AddPixel(11, 12, 13, 0xFF) : masked.AddPixel(21, 22, 23, 0xFF);
    }
    qbs::PixelFormat maskedFormat = FormatOf(masked, PixelEncoding::kBitFields);
    maskedFormat.redMask = 0xFF0000;
    maskedFormat.greenMask = 0xFF00;
    maskedFormat.blueMask = 0xFF;
    maskedFormat.alphaMask = 0xFF000000u;

    const Picture a = Decode(truecolor, FormatOf(truecolor, PixelEncoding::kUncompressed));
    const Picture b = Decode(paletted, FormatOf(paletted, PixelEncoding::kUncompressed));
    const Picture c = Decode(masked, maskedFormat);
    EXPECT_EQ(a.rgba, b.rgba);
    EXPECT_EQ(a.rgba, c.rgba);
    // The hash has to depend on the decoded pixels alone, not on the stored bytes, which differ in
    // all three. Each color covers three of the six pixels, so average red is (33 + 63) / 6 = 16.
    for (const Picture* p : {&b, &c}) {
        EXPECT_EQ(p->facts.hashHigh, a.facts.hashHigh);
        EXPECT_EQ(p->facts.hashLow, a.facts.hashLow);
        EXPECT_EQ(p->facts.distinctColors, 2u);
        EXPECT_EQ(p->facts.averageRed, (3 * 11.0 + 3 * 21.0) / 6);
        EXPECT_EQ(p->facts.averageGreen, (3 * 12.0 + 3 * 22.0) / 6);
        EXPECT_EQ(p->facts.averageBlue, (3 * 13.0 + 3 * 23.0) / 6);
    }
}

TEST(PixelDecoder, CountsAverageAndDistinctColors) {
    // 20,000 distinct colors, each twice: more than the table holds. Half count up from black and
    // half down from white, so that the bitset's first and last words both hold some.
    Bitmap bitmap;
    bitmap.width = 1000;
    bitmap.height = 40;
    for (int i = 0; i < 40000; ++i) {
        // Runs through 0 to 9999 four times. The first and third runs give the colors near black,
        // the second and fourth those near white, so each color appears twice. Blue is 0 in one
        // half and 255 in the other, which keeps the halves apart and makes its average 127.5.
        const int color = i % 10000;
        const auto high = static_cast<uint8_t>(color >> 8);
        const auto low = static_cast<uint8_t>(color);
        if (i % 20000 < 10000) {
            bitmap.AddPixel(high, low, 0);
        } else {
            bitmap.AddPixel(static_cast<uint8_t>(255 - high), static_cast<uint8_t>(255 - low), 255);
        }
    }
    const Picture picture = Decode(bitmap, FormatOf(bitmap, PixelEncoding::kUncompressed));
    EXPECT_EQ(picture.facts.pixelsSet, 40000u);
    EXPECT_EQ(picture.facts.pixelsUnset, 0u);
    EXPECT_EQ(picture.facts.distinctColors, 20000u);
    EXPECT_EQ(picture.facts.averageBlue, 127.5);
    EXPECT_EQ(picture.facts.averageAlpha, 255.0);
    EXPECT_FALSE(picture.facts.alphaUsed);

    // A picture of very few colors, where black must count as a color although all its channels
    // are 0.
    Bitmap two;
    two.width = 2;
    two.AddPixel(0, 0, 0).AddPixel(255, 255, 255);
    two.pixels.insert(two.pixels.end(), {0, 0});
    const Picture twoColors = Decode(two, FormatOf(two, PixelEncoding::kUncompressed));
    EXPECT_EQ(twoColors.facts.distinctColors, 2u);
    EXPECT_EQ(twoColors.facts.averageGreen, 127.5);
}

// Rows cut short by the end of the file set the pixels whose bytes are all there.
TEST(PixelDecoder, DataCutShortSetsThePixelsThatAreThere) {
    Bitmap bitmap;
    bitmap.width = 2;
    bitmap.height = 3;
    bitmap.AddPixel(1, 2, 3).AddPixel(4, 5, 6);
    bitmap.pixels.insert(bitmap.pixels.end(), {0, 0});
    bitmap.AddPixel(7, 8, 9);
    bitmap.pixels.push_back(10);  // one byte of the row's second pixel
    Picture picture = Decode(bitmap, FormatOf(bitmap, PixelEncoding::kUncompressed));
    // Partial, yet still hashed below: running out of data leaves the remaining pixels unset but
    // does not discard the picture.
    EXPECT_EQ(picture.facts.status, DecodeStatus::kPartial);
    EXPECT_NE(picture.facts.reason, nullptr);
    EXPECT_EQ(picture.facts.pixelsSet, 3u);
    EXPECT_EQ(picture.facts.pixelsUnset, 3u);
    // This flag is for pixels that an RLE stream leaves unset, not for those lost to missing data.
    EXPECT_FALSE(picture.facts.rlePixelsUnset);
    // The fourth pixel has only one of its three bytes, so it stays unset as a whole. Unset pixels
    // are 0 in alpha too, which tells them from a black pixel that was read, 0, 0, 0, 255.
    EXPECT_EQ(picture.rgba, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(picture.facts.hashed);

    // Top-down, the file's last row is the picture's bottom one.
    bitmap.height = -3;
    picture = Decode(bitmap, FormatOf(bitmap, PixelEncoding::kUncompressed));
    EXPECT_EQ(picture.facts.status, DecodeStatus::kPartial);
    EXPECT_EQ(picture.rgba, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 255,
                                                  0, 0, 0, 0, 1, 2, 3, 255, 4, 5, 6, 255}));
    EXPECT_TRUE(picture.inOrder);
}

// The file ends inside the first row: after a few pixels, or after thousands, a row being read
// in pieces.
TEST(PixelDecoder, AHugeWidthCostsOnlyTheBytesTheFileHolds) {
    for (const uint64_t pixels : {uint64_t{100}, uint64_t{5000}}) {
        SCOPED_TRACE(pixels);
        Bitmap bitmap;
        // A row is 3 * (2^31 - 1) bytes, about 6.4 GB, so row sizes and pixel counts need 64 bits.
        // Only the facts are requested, as the pixels could not reasonably be kept.
        bitmap.width = INT32_MAX;
        bitmap.height = -3;
        bitmap.pixels.assign(3 * pixels, 0x7F);
        qbs::PixelFormat format = FormatOf(bitmap, PixelEncoding::kUncompressed);
        const qbs::DecodedFacts facts = DecodeFacts(bitmap, format);
        EXPECT_EQ(facts.status, DecodeStatus::kPartial);
        EXPECT_EQ(facts.pixelsSet, pixels);
        // For 100 pixels this is 6442450941 - 100 = 6442450841.
        EXPECT_EQ(facts.pixelsUnset, 3 * uint64_t{INT32_MAX} - pixels);
        EXPECT_FALSE(facts.hashed);
        // Every byte present is 0x7F, which gives one gray. The billions of unset pixels must not
        // add a second color.
        EXPECT_EQ(facts.distinctColors, 1u);
    }
}

// A stream whose length is not known is read to its end; the rows past it cost nothing each.
TEST(PixelDecoder, ALengthBeyondTheFileEndsAtTheFile) {
    Bitmap bitmap;
    bitmap.width = 1;
    bitmap.height = INT32_MAX;
    bitmap.AddPixel(1, 2, 3).pixels.push_back(0);  // two rows of 4 bytes, then the file ends
    bitmap.AddPixel(4, 5, 6).pixels.push_back(0);
    qbs::PixelFormat format = FormatOf(bitmap, PixelEncoding::kUncompressed);
    // The value a format gets when the file's length is not known. Adding to it would wrap around,
    // and only reading shows where the data ends.
    format.fileLength = UINT64_MAX;
    const qbs::DecodedFacts facts = DecodeFacts(bitmap, format);
    EXPECT_EQ(facts.status, DecodeStatus::kPartial);
    EXPECT_EQ(facts.pixelsSet, 2u);
    EXPECT_EQ(facts.pixelsUnset, uint64_t{INT32_MAX} - 2);
}

TEST(PixelDecoder, PixelDataOffsetPastTheFileLeavesEveryPixelUnset) {
    Bitmap bitmap = SolidBitmap(2, 2, 24, 1, 2, 3);
    // Far beyond the few bytes this bitmap holds, so no pixel can be read. The outcome is a
    // partial picture of zeros, not one that was refused.
    bitmap.pixelDataOffset = 5000;
    const Picture picture = Decode(bitmap, FormatOf(bitmap, PixelEncoding::kUncompressed));
    EXPECT_EQ(picture.facts.status, DecodeStatus::kPartial);
    EXPECT_EQ(picture.facts.pixelsSet, 0u);
    EXPECT_EQ(picture.facts.pixelsUnset, 4u);
    EXPECT_EQ(picture.rgba, std::vector<uint8_t>(16, 0));
}

TEST(PixelDecoder, AnEmptyPictureIsCompleteAndHashesNoBytes) {
    for (const auto& size : {std::pair<int32_t, int32_t>{0, 5}, {5, 0}, {0, 0}}) {
        Bitmap bitmap;
        bitmap.bitsPerPixel = 8;
        bitmap.width = size.first;
        bitmap.height = size.second;
        // RLE8 without any stream: with no pixels to fill, the missing data and end marker must
        // not be reported as a truncated stream.
        const Picture picture = Decode(bitmap, FormatOf(bitmap, PixelEncoding::kRle8));
        EXPECT_EQ(picture.facts.status, DecodeStatus::kComplete);
        EXPECT_EQ(picture.facts.pixelsSet, 0u);
        EXPECT_EQ(picture.facts.pixelsUnset, 0u);
        EXPECT_FALSE(picture.facts.rleStreamTruncated);
        ASSERT_TRUE(picture.facts.hashed);
        // XXH3-128 of no bytes.
        EXPECT_EQ(picture.facts.hashHigh, 0x99AA06D3014798D8u);
        EXPECT_EQ(picture.facts.hashLow, 0x6001C324468D497Fu);
    }
}

struct NotDecodedCase {
    const char* name;
    PixelEncoding encoding;
    uint16_t bitsPerPixel;
    int32_t width;
    int32_t height;
};

// Names the case in failure messages.
void PrintTo(const NotDecodedCase& c, std::ostream* out) { *out << c.name; }

class NotDecoded : public ::testing::TestWithParam<NotDecodedCase> {};

TEST_P(NotDecoded, SaysWhy) {
    const NotDecodedCase& c = GetParam();
    Bitmap bitmap;
    bitmap.bitsPerPixel = c.bitsPerPixel;
    bitmap.width = c.width;
    bitmap.height = c.height;
    // Enough bytes for a 2 x 2 picture even at 64 bits a pixel, which takes 32, so that a refusal
    // cannot come from missing data.
    bitmap.pixels.assign(64, 0xFF);
    const Picture picture = Decode(bitmap, FormatOf(bitmap, c.encoding));
    EXPECT_EQ(picture.facts.status, DecodeStatus::kNotDecoded);
    // Has to come first and stop the test: EXPECT_STRNE treats a null pointer as different from an
    // empty string and would pass.
    ASSERT_NE(picture.facts.reason, nullptr);
    EXPECT_STRNE(picture.facts.reason, "");
    EXPECT_FALSE(picture.facts.hashed);
    EXPECT_EQ(picture.facts.pixelsSet, 0u);
    // Empty, unlike a partial picture, which gets zeros for its unset pixels.
    EXPECT_TRUE(picture.rgba.empty());
}

// Besides encodings that are not decoded at all, these are depths that do not fit their encoding
// and sizes without a usable value. Height -2^31 is refused because its positive counterpart,
// 2^31, does not fit in an int32_t; other negative heights just mean top-down.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotDecoded,
    ::testing::Values(NotDecodedCase{"JPEG", PixelEncoding::kJpeg, 0, 2, 2},
                      NotDecodedCase{"PNG", PixelEncoding::kPng, 0, 2, 2},
                      NotDecodedCase{"Huffman 1D", PixelEncoding::kHuffman1D, 1, 2, 2},
                      NotDecodedCase{"unsupported", PixelEncoding::kUnsupported, 8, 2, 2},
                      NotDecodedCase{"64 bits", PixelEncoding::kUncompressed, 64, 2, 2},
                      NotDecodedCase{"0 bits", PixelEncoding::kUncompressed, 0, 2, 2},
                      NotDecodedCase{"bit fields of 24 bits", PixelEncoding::kBitFields, 24, 2, 2},
                      NotDecodedCase{"RLE8 of 4 bits", PixelEncoding::kRle8, 4, 2, 2},
                      NotDecodedCase{"RLE24 of 8 bits", PixelEncoding::kRle24, 8, 2, 2},
                      NotDecodedCase{"negative width", PixelEncoding::kUncompressed, 24, -2, 2},
                      NotDecodedCase{"height -2^31", PixelEncoding::kUncompressed, 24, 2,
                                     INT32_MIN}));

TEST(PixelDecoder, StatusNames) {
    // Compared as text with EXPECT_STREQ, since EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(qbs::DecodeStatusName(DecodeStatus::kComplete), "complete");
    EXPECT_STREQ(qbs::DecodeStatusName(DecodeStatus::kPartial), "partial");
    EXPECT_STREQ(qbs::DecodeStatusName(DecodeStatus::kNotDecoded), "not_decoded");
}

}  // namespace

// Decoding of the two header records and the quantities derived from them.
#include <gtest/gtest.h>

#include "BitmapBuilder.h"
#include "bitmap/BitmapHeaders.h"

namespace {

using qbs::InfoHeader;

// Checks two separate things: that the record decoders find the fields in serialized bytes, and
// that the functions working on a decoded info header return the expected numbers. For the second,
// Info builds headers directly and zeroes what it is not given, so a result can depend on width,
// height, depth and colors used alone. Expected values are written out as literals, wrapped and
// truncated ones included.
InfoHeader Info(int32_t width, int32_t height, uint16_t bitsPerPixel, uint32_t colorsUsed = 0) {
    InfoHeader info{};
    info.width = width;
    info.height = height;
    info.bitsPerPixel = bitsPerPixel;
    info.colorsUsed = colorsUsed;
    return info;
}

TEST(HeaderRecords, DecodesLittleEndianFieldsAtTheirOffsets) {
    qbs_test::Bitmap recipe;
    // The four bytes differ, so a swapped order or a shifted offset shows: they are stored as 44
    // 33 22 11.
    recipe.fileSize = 0x11223344;
    recipe.reserved1 = 0xA1B2;
    recipe.reserved2 = 0xC3D4;
    recipe.pixelDataOffset = 0x55667788;
    recipe.headerSize = 124;
    recipe.width = -5;
    recipe.height = INT32_MIN;
    recipe.colorPlanes = 3;
    recipe.bitsPerPixel = 32;
    recipe.compression = 0xFFFFFFFF;
    recipe.imageSize = 921600;
    recipe.horizontalResolution = -3780;
    recipe.verticalResolution = 2835;
    recipe.colorsUsed = 300;
    recipe.importantColors = 7;
    const std::vector<uint8_t> bytes = recipe.Bytes();

    const qbs::FileHeader file = qbs::DecodeFileHeader(bytes.data());
    EXPECT_EQ(file.magic, 0x4D42);
    EXPECT_EQ(file.fileSize, 0x11223344u);
    EXPECT_EQ(file.reserved1, 0xA1B2);
    EXPECT_EQ(file.reserved2, 0xC3D4);
    EXPECT_EQ(file.pixelDataOffset, 0x55667788u);

    // The info header follows the 14 bytes of the file header. The decoder gets a pointer without
    // a length, so the caller must have all its bytes in the buffer.
    const InfoHeader info = qbs::DecodeInfoHeader(bytes.data() + 14);
    EXPECT_EQ(info.headerSize, 124u);
    EXPECT_EQ(info.width, -5);
    EXPECT_EQ(info.height, INT32_MIN);
    EXPECT_EQ(info.colorPlanes, 3);
    EXPECT_EQ(info.bitsPerPixel, 32);
    EXPECT_EQ(info.compression, 0xFFFFFFFFu);
    EXPECT_EQ(info.imageSize, 921600u);
    EXPECT_EQ(info.horizontalResolution, -3780);
    EXPECT_EQ(info.verticalResolution, 2835);
    EXPECT_EQ(info.colorsUsed, 300u);
    EXPECT_EQ(info.importantColors, 7u);
}

struct Derived {
    int32_t width, height;
    uint16_t bitsPerPixel;
    uint32_t colorsUsed;
    uint32_t absoluteWidth, absoluteHeight, totalPixels, bytesPerPixel, rowSize;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Derived;
// without it a failing row would be shown as raw bytes.
void PrintTo(const Derived& d, std::ostream* os) {
    *os << d.width << "x" << d.height << "@" << d.bitsPerPixel;
}

class DerivedQuantities : public testing::TestWithParam<Derived> {};

TEST_P(DerivedQuantities, FollowWrappingArithmetic) {
    const Derived& d = GetParam();
    const InfoHeader info = Info(d.width, d.height, d.bitsPerPixel, d.colorsUsed);
    EXPECT_EQ(qbs::AbsoluteWidth(info), d.absoluteWidth);
    EXPECT_EQ(qbs::AbsoluteHeight(info), d.absoluteHeight);
    // 100000 * 100000 is 10^10; less 2 * 2^32 that leaves 1410065408. 65536 * 65536 is exactly
    // 2^32 and leaves 0.
    EXPECT_EQ(qbs::TotalPixels(info), d.totalPixels);
    EXPECT_EQ(qbs::BytesPerPixel(info), d.bytesPerPixel);
    // Bits are rounded up to 32-bit words: 5 pixels at 24 bits give (120 + 31) / 32 = 4 words, or
    // 16 bytes, and 33 pixels at 1 bit give 64 / 32 = 2 words, or 8 bytes.
    EXPECT_EQ(qbs::RowSize(info), d.rowSize);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DerivedQuantities,
    testing::Values(
        // Negative dimensions count by their magnitude.
        Derived{-5, -3, 24, 0, 5, 3, 15, 3, 16},
        // -2^31 keeps its bit pattern, read unsigned as 2^31.
        Derived{INT32_MIN, 1, 1, 0, 0x80000000u, 1, 0x80000000u, 1, 0xF0000004u},
        // Total pixels keep the low 32 bits of the product.
        Derived{100000, 100000, 24, 0, 100000, 100000, 1410065408u, 3, 300000},
        Derived{65536, 65536, 32, 0, 65536, 65536, 0, 4, 262144},
        // Row sizes pad to whole 32-bit words.
        Derived{1, 1, 24, 0, 1, 1, 1, 3, 4},
        Derived{2, 1, 24, 0, 2, 1, 2, 3, 8},
        Derived{3, 1, 24, 0, 3, 1, 3, 3, 12},
        Derived{5, 1, 24, 0, 5, 1, 5, 3, 16},
        Derived{33, 1, 1, 0, 33, 1, 33, 1, 8},
        Derived{0, 7, 24, 0, 0, 7, 0, 3, 0},
        // width * bits + 31 = 2^31 + 31 reads as negative: (-2^31 + 31) / 32 truncates toward zero
        // to -67108863, times 4 is -268435452.
        Derived{0x4000000, 1, 32, 0, 0x4000000, 1, 0x4000000, 4, 0xF0000004u},
        // Bytes per pixel rounds the depth up to whole bytes.
        Derived{1, 1, 0, 0, 1, 1, 1, 0, 0},
        Derived{1, 1, 4, 0, 1, 1, 1, 1, 4},
        Derived{1, 1, 16, 0, 1, 1, 1, 2, 4},
        Derived{1, 1, 32, 0, 1, 1, 1, 4, 4},
        Derived{1, 1, 48, 0, 1, 1, 1, 6, 8}));

TEST(PaletteEntryCount, IsColorsUsedOrTheFullCountForTheDepth) {
    struct Case {
        uint16_t bitsPerPixel;
        uint32_t colorsUsed;
        bool hasPalette;
        uint32_t entries;
    };
    // Without a color count the entries are two to the power of the depth, so depth 0 gives one. A
    // nonzero count is returned as it is, even 300 at 8 bits, where 256 is the most an index can
    // reach; a caller must not take it as a bound. Above 8 bits the count is ignored and the
    // result is zero.
    const Case cases[] = {
        {1, 0, true, 2},       {4, 0, true, 16},      {8, 0, true, 256},
        {0, 0, true, 1},       {8, 300, true, 300},   {4, 3, true, 3},
        {8, 0xFFFFFFFFu, true, 0xFFFFFFFFu},
        {16, 0, false, 0},     {16, 20, false, 0},    {24, 5, false, 0},
        {32, 0, false, 0},     {0xFFFF, 0, false, 0},
    };
    for (const Case& c : cases) {
        const InfoHeader info = Info(1, 1, c.bitsPerPixel, c.colorsUsed);
        SCOPED_TRACE(testing::Message() << "bits " << c.bitsPerPixel << " colors " << c.colorsUsed);
        EXPECT_EQ(qbs::HasPalette(info), c.hasPalette);
        EXPECT_EQ(qbs::PaletteEntryCount(info), c.entries);
    }
}

}  // namespace

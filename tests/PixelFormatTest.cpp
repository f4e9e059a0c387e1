// What the decoder is given of the declared header: the encoding each version's compression codes
// name (the decoder tells a depth that does not fit), the masks, and the length the RLE stream
// runs to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "report/BitmapAnalysis.h"

namespace {

using qbs::PixelEncoding;

qbs::DeclaredHeader Declared(uint32_t size, uint16_t bits, uint32_t compression) {
    std::vector<unsigned char> header(qbs::kLongestInfoHeader);
    const std::vector<unsigned char> following = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0,
                                                  0x1F, 0, 0, 0, 0, 0, 0, 0};
    const auto put = [&header](std::size_t at, uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            header[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
    };
    put(0, size);
    if (size == 12) {
        // 16-bit fields: width 3, height 65534 (never top-down), 1 plane.
        put(4, 3u | 0xFFFEu << 16);
        put(8, 1u | uint32_t{bits} << 16);
    } else {
        put(4, 3);
        put(8, 0xFFFFFFFE);  // -2: top-down
        put(12, 1u | uint32_t{bits} << 16);
        put(16, compression);
    }
    const qbs::FileHeader file{0x4D42, 0, 0, 0, 1000};
    return qbs::DecodeDeclaredHeader(
        {header.data(), header.size(), following.data(), following.size()}, file, nullptr);
}

TEST(PixelFormat, EachVersionsCompressionNamesItsEncoding) {
    const struct {
        uint32_t size;
        uint16_t bits;
        uint32_t compression;
        PixelEncoding encoding;
    } cases[] = {
        {40, 1, 0, PixelEncoding::kUncompressed},  {40, 2, 0, PixelEncoding::kUncompressed},
        {40, 24, 0, PixelEncoding::kUncompressed}, {40, 64, 0, PixelEncoding::kUncompressed},
        {40, 48, 0, PixelEncoding::kUncompressed}, {40, 0, 0, PixelEncoding::kUncompressed},
        {40, 8, 1, PixelEncoding::kRle8},          {40, 4, 1, PixelEncoding::kRle8},
        {40, 4, 2, PixelEncoding::kRle4},          {40, 8, 2, PixelEncoding::kRle4},
        {40, 16, 3, PixelEncoding::kBitFields},    {40, 32, 3, PixelEncoding::kBitFields},
        {40, 24, 3, PixelEncoding::kBitFields},    {40, 32, 6, PixelEncoding::kBitFields},
        {40, 8, 6, PixelEncoding::kBitFields},     {40, 0, 4, PixelEncoding::kJpeg},
        {40, 0, 5, PixelEncoding::kPng},           {40, 24, 7, PixelEncoding::kUnsupported},
        {124, 32, 3, PixelEncoding::kBitFields},   {124, 8, 1, PixelEncoding::kRle8},
        {12, 8, 0, PixelEncoding::kUncompressed},  {64, 1, 3, PixelEncoding::kHuffman1D},
        {64, 8, 3, PixelEncoding::kHuffman1D},     {64, 24, 4, PixelEncoding::kRle24},
        {64, 8, 4, PixelEncoding::kRle24},         {64, 24, 5, PixelEncoding::kUnsupported},
        {64, 16, 6, PixelEncoding::kUnsupported},  {16, 4, 2, PixelEncoding::kUncompressed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.bits << " bits, compression "
                                        << c.compression);
        const qbs::FileHeader file{0x4D42, 0, 0, 0, 1000};
        const qbs::PixelFormat format =
            qbs::PixelFormatOf(file, Declared(c.size, c.bits, c.compression), nullptr);
        EXPECT_EQ(format.encoding, c.encoding);
        EXPECT_EQ(format.bitsPerPixel, c.bits);
        EXPECT_EQ(format.width, 3);
        EXPECT_EQ(format.height, c.size == 12 ? 0xFFFE : -2);
    }
}

TEST(PixelFormat, MasksAndLengthAreTheHeadersAndTheFiles) {
    const qbs::FileHeader file{0x4D42, 0, 0, 0, 1000};
    const uint64_t length = 5000;
    const qbs::PixelFormat fields = qbs::PixelFormatOf(file, Declared(40, 16, 3), &length);
    EXPECT_EQ(fields.redMask, 0xF800u);
    EXPECT_EQ(fields.greenMask, 0x07E0u);
    EXPECT_EQ(fields.blueMask, 0x001Fu);
    EXPECT_EQ(fields.alphaMask, 0u);
    EXPECT_EQ(fields.pixelDataOffset, 1000u);
    EXPECT_EQ(fields.fileLength, 5000u);
    EXPECT_EQ(fields.paletteColors, 0u);
    const qbs::PixelFormat defaults = qbs::PixelFormatOf(file, Declared(40, 32, 0), nullptr);
    EXPECT_EQ(defaults.redMask, 0xFF0000u);
    EXPECT_EQ(defaults.blueMask, 0xFFu);
    EXPECT_EQ(defaults.alphaMask, 0u);
    // A pipe: the stream's end is the data's end.
    EXPECT_EQ(defaults.fileLength, std::numeric_limits<uint64_t>::max());
}

void PutLe(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// What the analysis decodes with, read from a file: the palette of a core header has 3-byte
// entries and always 2^bits of them; that of a 40-byte header with bit fields starts after its
// 12 bytes of masks and has colors_used entries; neither reaches into the pixel data.
TEST(PixelFormat, TheDecodersPaletteIsTakenAsTheHeaderDeclaresIt) {
    // 1 bit, core, 1 x 6 (a report needs 54 bytes): 2 entries of 3 bytes, then the pixel data at
    // 14 + 12 + 6.
    std::vector<uint8_t> core(56, 0);
    PutLe(core, 0, 0x4D42, 2);
    PutLe(core, 2, 56, 4);
    PutLe(core, 10, 32, 4);
    PutLe(core, 14, 12, 4);
    PutLe(core, 18, 1, 2);
    PutLe(core, 20, 6, 2);
    PutLe(core, 22, 1, 2);
    PutLe(core, 24, 1, 2);
    const uint8_t coreEntries[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    std::copy(coreEntries, coreEntries + 6, core.begin() + 26);
    // 8 bits, 40 bytes, compression 3 (masks 12 bytes, which do not apply to 8 bits), colors_used
    // 3 but only 2 entries before the pixel data at 14 + 40 + 12 + 8.
    std::vector<uint8_t> info(78, 0);
    PutLe(info, 0, 0x4D42, 2);
    PutLe(info, 2, 78, 4);
    PutLe(info, 10, 74, 4);
    PutLe(info, 14, 40, 4);
    PutLe(info, 18, 1, 4);
    PutLe(info, 22, 1, 4);
    PutLe(info, 26, 1, 2);
    PutLe(info, 28, 8, 2);
    PutLe(info, 30, 3, 4);
    PutLe(info, 46, 3, 4);
    const uint8_t infoEntries[] = {0x01, 0x02, 0x03, 0xEE, 0x04, 0x05, 0x06, 0xEE};
    std::copy(infoEntries, infoEntries + 8, info.begin() + 66);

    const struct {
        const char* name;
        const std::vector<uint8_t>* bytes;
        int32_t height;
        uint32_t colors;
        qbs::PaletteColor first, second;
    } cases[] = {
        {"core.bmp", &core, 6, 2, {0x30, 0x20, 0x10}, {0x60, 0x50, 0x40}},
        {"info.bmp", &info, 1, 2, {0x03, 0x02, 0x01}, {0x06, 0x05, 0x04}},
    };
    qbs_test::TempDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        qbs_test::WriteFile(path, *c.bytes);
        qbs::AnalysisOptions options;
        options.readDeclaredHeader = true;
        qbs::BitmapAnalysis analysis;
        qbs::AnalyzeBitmapFile(path.c_str(), options, analysis);
        ASSERT_TRUE(analysis.hasDeclaredHeader);
        qbs::BitmapStream bitmap;
        ASSERT_TRUE(bitmap.Open(path.c_str()));
        const qbs::PixelFormat format = qbs::DecoderFormatOf(bitmap, analysis);
        EXPECT_EQ(format.width, 1);
        EXPECT_EQ(format.height, c.height);
        EXPECT_EQ(format.fileLength, c.bytes->size());
        ASSERT_EQ(format.paletteColors, c.colors);
        const qbs::PaletteColor got[] = {format.palette[0], format.palette[1]};
        const qbs::PaletteColor want[] = {c.first, c.second};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(got[i].red, want[i].red);
            EXPECT_EQ(got[i].green, want[i].green);
            EXPECT_EQ(got[i].blue, want[i].blue);
        }
    }
}

// The masks that follow a 40-byte or unknown header lie where its size says it ends, not after
// the 40 bytes read of it: a header of an unknown size holds other bytes there.
TEST(PixelFormat, TheMasksAfterAHeaderOfUnknownSizeLieAfterAllOfIt) {
    const struct {
        uint32_t size;
        uint32_t compression;
        qbs::BitMasks masks;
    } cases[] = {
        {100, 3, {0x7C00, 0x03E0, 0x001F, 0}},
        {66, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}},
    };
    qbs_test::TempDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::size_t masksAt = 14 + c.size;
        std::vector<uint8_t> bytes(masksAt + 16 + 4, 0);
        PutLe(bytes, 0, 0x4D42, 2);
        PutLe(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
        PutLe(bytes, 10, static_cast<uint32_t>(masksAt + 16), 4);
        PutLe(bytes, 14, c.size, 4);
        PutLe(bytes, 18, 1, 4);
        PutLe(bytes, 22, 1, 4);
        PutLe(bytes, 26, 1, 2);
        PutLe(bytes, 28, 16, 2);
        PutLe(bytes, 30, c.compression, 4);
        // Where masks would follow a 40-byte header: inside this one.
        for (std::size_t at = 54; at < 70; at += 4) PutLe(bytes, at, 0x11111111, 4);
        const uint32_t masks[] = {c.masks.red, c.masks.green, c.masks.blue, c.masks.alpha};
        for (std::size_t i = 0; i < 4; ++i) PutLe(bytes, masksAt + 4 * i, masks[i], 4);
        const std::string path = folder.File("unknown.bmp");
        qbs_test::WriteFile(path, bytes);
        qbs::AnalysisOptions options;
        options.readDeclaredHeader = true;
        qbs::BitmapAnalysis analysis;
        qbs::AnalyzeBitmapFile(path.c_str(), options, analysis);
        ASSERT_TRUE(analysis.hasDeclaredHeader);
        const qbs::DeclaredHeader& declared = analysis.declared;
        EXPECT_EQ(declared.version, qbs::HeaderVersion::kUnknown);
        EXPECT_EQ(declared.maskSource, qbs::MaskSource::kFollowing);
        EXPECT_EQ(declared.masks.red, c.masks.red);
        EXPECT_EQ(declared.masks.green, c.masks.green);
        EXPECT_EQ(declared.masks.blue, c.masks.blue);
        EXPECT_EQ(declared.masks.alpha, c.masks.alpha);
    }
}

}  // namespace

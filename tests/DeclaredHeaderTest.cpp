// The info header as its size declares it: the version of each size, each version's fields, the
// masks of each version and compression, and the palette a decoder takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bitmap/DeclaredHeader.h"

namespace {

using qbs::DeclaredHeader;
using qbs::HeaderVersion;
using qbs::MaskSource;

// Header bytes from offset 14: the size, then bytes that count up, so that every field read from
// the wrong place shows.
struct Bytes {
    // Zero-filled, so a field that a test does not write reads as 0. Only Counting fills these
    // bytes with other values.
    std::vector<unsigned char> header = std::vector<unsigned char>(qbs::kLongestInfoHeader);
    // The masks that may follow a header are kept in a buffer of their own, as the decoder takes
    // them, so they do not move when the declared size changes.
    std::vector<unsigned char> following = std::vector<unsigned char>(qbs::kFollowingMaskBytes);

    // Writes the low bytes of value first, at an offset counted from the start of the info header:
    // 300 in two bytes becomes 2C 01. It returns the object so that calls can be chained, and a
    // later call overwrites an earlier one at the same place.
    Bytes& Put(std::size_t at, uint32_t value, std::size_t size = 4) {
        for (std::size_t i = 0; i < size; ++i) {
            header[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
        return *this;
    }
    // As Put, but the offset counts from the end of the declared header, so 0, 4, 8 and 12 are the
    // red, green, blue and alpha masks.
    Bytes& Follow(std::size_t at, uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            following[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
        return *this;
    }
};

Bytes Counting(uint32_t size) {
    Bytes bytes;
    for (std::size_t i = 0; i < bytes.header.size(); ++i) {
        // The byte at offset i holds i + 1, so a field's value tells where it was read: the word
        // at offset 4 is 0x08070605.
        bytes.header[i] = static_cast<unsigned char>(i + 1);
    }
    // Written last, over the first four counting bytes. Only the field changes and not the
    // buffer's length, so a size such as 200 can be declared without that many bytes behind it.
    bytes.Put(0, size);
    return bytes;
}

// The little-endian word that Counting's bytes make at offset.
uint32_t CountingWord(std::size_t offset) {
    // Built from the highest byte down, as the last byte of a little-endian word weighs most:
    // offset 60 gives 0x403F3E3D. Offsets below 4 do not fit, since Counting puts the size there.
    uint32_t word = 0;
    for (std::size_t i = 4; i-- > 0;) word = word << 8 | static_cast<uint32_t>(offset + 1 + i);
    return word;
}

// By default the pixels start far past any headers and the file's length is not known, so neither
// limits the palette unless a test asks for it.
DeclaredHeader Read(const Bytes& bytes, uint32_t pixelDataOffset = 100000,
                    const uint64_t* length = nullptr) {
    const qbs::FileHeader file{0x4D42, 0, 0, 0, pixelDataOffset};
    // Hands over both buffers in full whatever size is declared, so the decoder itself has to stop
    // at that size. A field past it that comes out nonzero was read from bytes that do not belong
    // to the header.
    return qbs::DecodeDeclaredHeader({bytes.header.data(), bytes.header.size(),
                                      bytes.following.data(), bytes.following.size()},
                                     file, length);
}

// Between 16 and 64 the multiples of four are OS/2 headers, except 40, 52 and 56, which have
// versions of their own. So 18 is unknown, and so are 68 and 0xFFFFFFFC, multiples of four that
// lie past the range.
TEST(DeclaredHeader, EachSizeNamesItsVersion) {
    const struct {
        uint32_t size;
        HeaderVersion version;
    } cases[] = {
        {12, HeaderVersion::kCore},    {16, HeaderVersion::kOs2},     {20, HeaderVersion::kOs2},
        {36, HeaderVersion::kOs2},     {40, HeaderVersion::kInfo},    {44, HeaderVersion::kOs2},
        {52, HeaderVersion::kV2},      {56, HeaderVersion::kV3},      {60, HeaderVersion::kOs2},
        {64, HeaderVersion::kOs2},     {108, HeaderVersion::kV4},     {124, HeaderVersion::kV5},
        {0, HeaderVersion::kUnknown},  {8, HeaderVersion::kUnknown},  {13, HeaderVersion::kUnknown},
        {18, HeaderVersion::kUnknown}, {68, HeaderVersion::kUnknown},
        {125, HeaderVersion::kUnknown},
        {0xFFFFFFFC, HeaderVersion::kUnknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qbs::VersionOfSize(c.size), c.version) << c.size;
        // Asked again through the whole decoding, which must reach the same version as the size
        // alone does.
        EXPECT_EQ(Read(Counting(c.size)).version, c.version) << c.size;
    }
    EXPECT_STREQ(qbs::HeaderVersionName(HeaderVersion::kOs2), "os2");
    EXPECT_STREQ(qbs::HeaderVersionName(HeaderVersion::kUnknown), "unknown");
}

TEST(DeclaredHeader, CoreFieldsAreSixteenBitsAndUnsigned) {
    // A core header packs its four fields into two bytes each, at 4, 6, 8 and 10. A width of
    // 0xFFFF would come out as -1 if it were read as signed. What this header lacks must read as
    // 0.
    const DeclaredHeader header =
        Read(Bytes().Put(0, 12).Put(4, 0xFFFF, 2).Put(6, 300, 2).Put(8, 1, 2).Put(10, 8, 2));
    EXPECT_EQ(header.width, 65535);
    EXPECT_EQ(header.height, 300);
    EXPECT_EQ(header.planes, 1);
    EXPECT_EQ(header.bitsPerPixel, 8);
    EXPECT_EQ(header.compression, 0u);
    EXPECT_EQ(header.colorsUsed, 0u);
    EXPECT_EQ(header.xPixelsPerMeter, 0);
}

TEST(DeclaredHeader, FieldsPastTheSizeAreZero) {
    // 16 bytes end after the depth; 24 after the image size.
    const DeclaredHeader os2_16 = Read(Counting(16));
    EXPECT_EQ(os2_16.width, 0x08070605);
    // The depth is the two bytes at 14, 0F and 10, the last ones inside a 16-byte header. The
    // bytes from 16 on are not zero in the buffer, so the zeros below come from the size.
    EXPECT_EQ(os2_16.bitsPerPixel, 0x100F);
    EXPECT_EQ(os2_16.compression, 0u);
    EXPECT_EQ(os2_16.imageSize, 0u);
    const DeclaredHeader os2_24 = Read(Counting(24));
    // Compression at 16 and image size at 20 fit into 24 bytes; the resolution starts at 24, just
    // past the end.
    EXPECT_EQ(os2_24.compression, 0x14131211u);
    EXPECT_EQ(os2_24.imageSize, 0x18171615u);
    EXPECT_EQ(os2_24.xPixelsPerMeter, 0);
    EXPECT_EQ(os2_24.importantColors, 0u);
    // Only v4 and v5 have a color space; only v5 an intent and a profile.
    const DeclaredHeader info = Read(Counting(40));
    EXPECT_EQ(info.importantColors, 0x28272625u);
    EXPECT_EQ(info.colorSpaceType, 0u);
    const DeclaredHeader v4 = Read(Counting(108));
    EXPECT_EQ(v4.colorSpaceType, 0x3C3B3A39u);
    // The red, green and blue endpoints, each x, y and z, then the three gammas.
    const std::size_t endpointAt[3][3] = {{60, 64, 68}, {72, 76, 80}, {84, 88, 92}};
    for (std::size_t i = 0; i < 3; ++i) {
        const qbs::CieXyz& endpoint = v4.endpoints[i];
        // The endpoints are signed, so they are cast to compare them with the unsigned word.
        EXPECT_EQ(static_cast<uint32_t>(endpoint.x), CountingWord(endpointAt[i][0])) << i;
        EXPECT_EQ(static_cast<uint32_t>(endpoint.y), CountingWord(endpointAt[i][1])) << i;
        EXPECT_EQ(static_cast<uint32_t>(endpoint.z), CountingWord(endpointAt[i][2])) << i;
    }
    // A value written out by hand, so that a mistake in CountingWord cannot hide one in the
    // decoder.
    EXPECT_EQ(v4.endpoints[0].x, 0x403F3E3D);
    EXPECT_EQ(v4.gammaRed, CountingWord(96));
    EXPECT_EQ(v4.gammaGreen, CountingWord(100));
    EXPECT_EQ(v4.gammaBlue, 0x6C6B6A69u);
    // A v4 header ends at 108, exactly where the intent would start.
    EXPECT_EQ(v4.intent, 0u);
    EXPECT_EQ(v4.profileSize, 0u);
    const DeclaredHeader v5 = Read(Counting(124));
    EXPECT_EQ(v5.intent, 0x706F6E6Du);
    EXPECT_EQ(v5.profileOffset, 0x74737271u);
    EXPECT_EQ(v5.profileSize, 0x78777675u);
}

// A size of 8 ends before the height and 200 is past every known version, yet both give the field
// at 36, the last one in 40 bytes. The long one gets no color space, since its size names no
// version that has one.
TEST(DeclaredHeader, AnUnknownSizeIsReadAsFortyBytes) {
    const DeclaredHeader small = Read(Counting(8));
    EXPECT_EQ(small.width, 0x08070605);
    EXPECT_EQ(small.importantColors, 0x28272625u);
    const DeclaredHeader large = Read(Counting(200));
    EXPECT_EQ(large.importantColors, 0x28272625u);
    EXPECT_EQ(large.colorSpaceType, 0u);
}

TEST(DeclaredHeader, AHeaderCutShortByTheFileReadsZeros) {
    Bytes bytes = Counting(124);
    const qbs::FileHeader file{0x4D42, 0, 0, 0, 100000};
    const DeclaredHeader header =
        qbs::DecodeDeclaredHeader({bytes.header.data(), 40, nullptr, 0}, file, nullptr);
    EXPECT_EQ(header.version, HeaderVersion::kV5);
    EXPECT_EQ(header.importantColors, 0x28272625u);
    EXPECT_EQ(header.colorSpaceType, 0u);
    EXPECT_EQ(header.profileSize, 0u);
}

// What the decoder should make of one header size, depth and compression: where the masks come
// from, their values, and how many bytes of masks lie between the header and the palette.
struct MaskCase {
    uint32_t size;
    uint16_t bits;
    uint32_t compression;
    MaskSource source;
    qbs::BitMasks masks;
    uint32_t followingBytes;
};

TEST(DeclaredHeader, MasksByVersionAndCompression) {
    // The header's mask fields hold 0x11.., 0x22.., 0x33.., 0x44..; the bytes after it 0x55...
    const MaskCase cases[] = {
        {40, 16, 0, MaskSource::kDefault, {0x7C00, 0x03E0, 0x001F, 0}, 0},
        {40, 32, 0, MaskSource::kDefault, {0xFF0000, 0xFF00, 0xFF, 0}, 0},
        {40, 24, 0, MaskSource::kNone, {0, 0, 0, 0}, 0},
        {40, 8, 1, MaskSource::kNone, {0, 0, 0, 0}, 0},
        {40, 16, 3, MaskSource::kFollowing, {0x55555555, 0x66666666, 0x77777777, 0}, 12},
        {40, 32, 6, MaskSource::kFollowing, {0x55555555, 0x66666666, 0x77777777, 0x88888888}, 16},
        // Bit fields at another depth still store their masks.
        {40, 24, 3, MaskSource::kFollowing, {0x55555555, 0x66666666, 0x77777777, 0}, 12},
        {52, 16, 3, MaskSource::kHeader, {0x11111111, 0x22222222, 0x33333333, 0}, 0},
        {52, 16, 6, MaskSource::kHeader, {0x11111111, 0x22222222, 0x33333333, 0}, 0},
        {56, 32, 3, MaskSource::kHeader, {0x11111111, 0x22222222, 0x33333333, 0x44444444}, 0},
        {108, 32, 3, MaskSource::kHeader, {0x11111111, 0x22222222, 0x33333333, 0x44444444}, 0},
        {124, 16, 6, MaskSource::kHeader, {0x11111111, 0x22222222, 0x33333333, 0x44444444}, 0},
        // Uncompressed data ignores the mask fields of a long header.
        {124, 32, 0, MaskSource::kDefault, {0xFF0000, 0xFF00, 0xFF, 0}, 0},
        {56, 16, 0, MaskSource::kDefault, {0x7C00, 0x03E0, 0x001F, 0}, 0},
        // OS/2: 3 is Huffman 1D, and there are no bit fields.
        {64, 16, 3, MaskSource::kNone, {0, 0, 0, 0}, 0},
        {64, 16, 0, MaskSource::kDefault, {0x7C00, 0x03E0, 0x001F, 0}, 0},
        {16, 32, 0, MaskSource::kDefault, {0xFF0000, 0xFF00, 0xFF, 0}, 0},
        // An unknown size: the masks follow it, as they follow a 40-byte header.
        {44 + 1, 16, 3, MaskSource::kFollowing, {0x55555555, 0x66666666, 0x77777777, 0}, 12},
    };
    for (const MaskCase& c : cases) {
        Bytes bytes;
        // The depth and compression are at the offsets of a header of 16 bytes or more; no case
        // here is a core header.
        bytes.Put(0, c.size).Put(14, c.bits, 2).Put(16, c.compression);
        // These offsets are mask fields only where the declared size reaches them. For a 40-byte
        // header they lie past the end, and the masks must come from the second buffer. Each mask
        // has its own digit, so a wrong source or a wrong order shows.
        bytes.Put(40, 0x11111111).Put(44, 0x22222222).Put(48, 0x33333333).Put(52, 0x44444444);
        bytes.Follow(0, 0x55555555).Follow(4, 0x66666666).Follow(8, 0x77777777);
        bytes.Follow(12, 0x88888888);
        const DeclaredHeader header = Read(bytes);
        SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.bits << " bits, compression "
                                        << c.compression);
        EXPECT_EQ(header.maskSource, c.source);
        EXPECT_EQ(header.masks.red, c.masks.red);
        EXPECT_EQ(header.masks.green, c.masks.green);
        EXPECT_EQ(header.masks.blue, c.masks.blue);
        EXPECT_EQ(header.masks.alpha, c.masks.alpha);
        EXPECT_EQ(header.followingMaskBytes, c.followingBytes);
        // Masks after the header push the end back: 14 + 40 + 12 = 66 for three masks and 70 for
        // four. Masks inside the header add nothing, as its size already counts them.
        EXPECT_EQ(header.headersEnd, uint64_t{14} + c.size + c.followingBytes);
    }
}

TEST(DeclaredHeader, FromAStreamOnlyTheFortyBytesAreKnown) {
    Bytes bytes = Counting(124);
    bytes.Put(14, 32, 2).Put(16, 3);
    const qbs::FileHeader file{0x4D42, 0, 0, 0, 100000};
    const DeclaredHeader header =
        qbs::DecodeDeclaredHeader({bytes.header.data(), 40, nullptr, 0, true}, file, nullptr);
    EXPECT_TRUE(header.streamed);
    EXPECT_EQ(header.version, HeaderVersion::kV5);
    // The masks of this v5 header start at 40, just past what was read. The source is then none,
    // so that missing masks are not taken for masks of zero.
    EXPECT_EQ(header.maskSource, MaskSource::kNone);
    EXPECT_EQ(header.importantColors, 0x28272625u);
    // Masks that follow a 40-byte header are not read either, but still end the headers.
    Bytes info = Counting(40);
    info.Put(14, 16, 2).Put(16, 6);
    const DeclaredHeader following =
        qbs::DecodeDeclaredHeader({info.header.data(), 40, nullptr, 0, true}, file, nullptr);
    EXPECT_EQ(following.maskSource, MaskSource::kNone);
    // Compression 6 has four masks of 4 bytes. Their place is known even when their values are
    // not, and the palette is placed by it.
    EXPECT_EQ(following.headersEnd, 14u + 40u + 16u);
    // Uncompressed data has its default masks wherever it is read from.
    Bytes plain = Counting(124);
    plain.Put(14, 16, 2).Put(16, 0);
    // Default masks follow from the depth alone, so no bytes past the 40 are needed for them.
    EXPECT_EQ(qbs::DecodeDeclaredHeader({plain.header.data(), 40, nullptr, 0, true}, file, nullptr)
                  .maskSource,
              MaskSource::kDefault);
}

// One header with the two palette counts expected of it: what the header declares, and what a
// decoder can take once the depth, the start of the pixels and the file's end have each set their
// limit.
struct PaletteCase {
    const char* name;
    uint32_t size;
    uint16_t bits;
    uint32_t compression;
    uint32_t colorsUsed;
    uint32_t pixelDataOffset;
    uint64_t length;  // 0: not known
    uint64_t declared;
    uint32_t taken;
};

// Zero colors used means all that the depth allows, 256 for 8 bits. 17 colors at 4 bits stay
// declared as 17, but 16 are taken. Only whole entries count: 43 bytes before the pixels hold 10
// entries of four, and 30 bytes up to the file's end hold 7. Pixels that start at 40, inside the
// headers, leave 0.
TEST(DeclaredHeader, ThePaletteADecoderTakes) {
    const PaletteCase cases[] = {
        {"Full", 40, 8, 0, 0, 1078, 2000, 256, 256},
        {"ColorsUsed", 40, 8, 0, 16, 1078, 2000, 16, 16},
        {"ColorsUsedOne", 40, 1, 0, 1, 1078, 2000, 1, 1},
        {"ColorsUsedPastDepth", 40, 4, 0, 17, 1078, 2000, 17, 16},
        {"BeforeThePixels", 40, 8, 0, 0, 54 + 4 * 10 + 3, 2000, 256, 10},
        {"PixelsInTheHeaders", 40, 8, 0, 0, 40, 2000, 256, 0},
        {"InTheFile", 40, 8, 0, 0, 1078, 54 + 4 * 7 + 2, 256, 7},
        {"FromAPipe", 40, 8, 0, 0, 1078, 0, 256, 256},
        {"CoreEntriesOfThree", 12, 8, 0, 0, 26 + 768, 2000, 256, 256},
        {"CoreFitsBeforeThePixels", 12, 4, 0, 0, 26 + 3 * 5, 2000, 16, 5},
        {"Os2EntriesOfFour", 64, 8, 0, 0, 78 + 1024, 2000, 256, 256},
        {"AfterTheMasks", 40, 8, 3, 0, 66 + 8, 2000, 256, 2},
        {"AfterAV5Header", 124, 2, 0, 0, 138 + 16, 2000, 4, 4},
        {"NoneAbove8Bits", 40, 16, 0, 0, 1078, 2000, 0, 0},
    };
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        bytes.Put(0, c.size);
        // A core header has its depth at 10 and has neither a compression nor a count of used
        // colors.
        if (c.size == 12) {
            bytes.Put(10, c.bits, 2);
        } else {
            bytes.Put(14, c.bits, 2).Put(16, c.compression).Put(32, c.colorsUsed);
        }
        const DeclaredHeader header =
            Read(bytes, c.pixelDataOffset, c.length != 0 ? &c.length : nullptr);
        // Core palettes store three bytes a color and the others four, so the same gap holds a
        // different number of entries: 15 bytes are 5 core colors.
        EXPECT_EQ(header.paletteEntryBytes, c.size == 12 ? 3u : 4u);
        EXPECT_EQ(header.paletteDeclaredColors, c.declared);
        EXPECT_EQ(header.paletteColors, c.taken);
    }
}

// The count must cover the declared size, and the size must be a known one: 13 in 39 bytes would
// fit but names no version. With 3 bytes even the size field is incomplete, so the answer is no.
TEST(DeclaredHeader, AShortFileHoldsAWholeHeaderOfAKnownSize) {
    const struct {
        uint32_t size;
        std::size_t count;  // bytes read from offset 14
        bool whole;
    } cases[] = {
        {12, 12, true},  {12, 11, false}, {12, 39, true},  {16, 16, true},  {36, 35, false},
        {40, 39, false}, {40, 40, true},  {13, 39, false}, {0, 39, false},  {12, 3, false},
    };
    for (const auto& c : cases) {
        Bytes bytes;
        bytes.Put(0, c.size);
        EXPECT_EQ(qbs::HoldsWholeHeader(bytes.header.data(), c.count), c.whole)
            << c.size << " in " << c.count;
    }
}

TEST(DeclaredHeader, AnArraysBitmapPlacesItsPaletteFromItsOwnStart) {
    // A core header after an array header and a file header: 14 + 14 further in.
    Bytes bytes;
    bytes.Put(0, 12).Put(10, 8, 2);
    // The pixels start right after the palette: 28 bytes before the header, 12 of header and 256
    // entries of three.
    const qbs::FileHeader file{0x4D42, 26, 0, 0, 28 + 12 + 768};
    const uint64_t length = 100000;
    qbs::DeclaredHeaderBytes at{bytes.header.data(), bytes.header.size(), nullptr, 0};
    // Moves the header from its usual offset of 14. The palette then starts at 28 + 12 = 40, and
    // 808 - 40 = 768 bytes are 256 colors.
    at.infoOffset = 28;
    const DeclaredHeader header = qbs::DecodeDeclaredHeader(at, file, &length);
    EXPECT_EQ(header.infoOffset, 28u);
    // Shows a forgotten offset where the color count would not: from 14 the gap would hold 260
    // entries, which the depth cuts to 256 again.
    EXPECT_EQ(header.headersEnd, 28u + 12);
    EXPECT_EQ(header.paletteColors, 256u);
}

TEST(DeclaredHeader, NamesColorSpacesAndIntents) {
    // A v4 color space type: four letters, stored as a little-endian field.
    const auto letters = [](const char (&name)[5]) {
        // The first letter goes into the highest byte, so "sRGB" is 0x73524742 and lies in the
        // file as BGRs. The parameter takes only arrays of five characters, so a name that is not
        // four letters long does not compile.
        return uint32_t{uint8_t(name[3])} | uint32_t{uint8_t(name[2])} << 8 |
               uint32_t{uint8_t(name[1])} << 16 | uint32_t{uint8_t(name[0])} << 24;
    };
    EXPECT_STREQ(qbs::ColorSpaceName(0), "calibrated");
    EXPECT_STREQ(qbs::ColorSpaceName(letters("sRGB")), "sRGB");
    EXPECT_STREQ(qbs::ColorSpaceName(letters("Win ")), "windows");
    EXPECT_STREQ(qbs::ColorSpaceName(letters("LINK")), "linked");
    EXPECT_STREQ(qbs::ColorSpaceName(letters("MBED")), "embedded");
    // The same letters in the opposite byte order must not be recognized.
    EXPECT_STREQ(qbs::ColorSpaceName(letters("BGRs")), "unknown");
    EXPECT_STREQ(qbs::ColorSpaceName(1), "unknown");
    // Business, graphics, images, absolute colorimetric: one bit each.
    const struct {
        uint32_t intent;
        const char* name;
    } intents[] = {{1, "saturation"}, {2, "relative_colorimetric"}, {4, "perceptual"},
                   {8, "absolute_colorimetric"}, {0, "unknown"}, {3, "unknown"}, {16, "unknown"}};
    // An intent is matched as a whole value and not bit by bit, so 3, which has two intents' bits
    // set, is unknown, as 0 and 16 are.
    for (const auto& c : intents) {
        EXPECT_STREQ(qbs::RenderingIntentName(qbs::BitmapIntent(c.intent)), c.name) << c.intent;
    }
}

}  // namespace

/*
 * Turns the parsed header of a bitmap into the PixelFormat a decoder works from. Most fields are
 * copied from the analysis; the channel masks and the palette are read from the open bitmap, each
 * after a seek of its own. The masks come first, because their size after a 40-byte header moves
 * the start of the palette. An encoding or depth that cannot be decoded still yields true, with
 * the encoding marked unsupported; only the header size makes the call fail.
 */
#include "PagePixelFormat.h"

#include <cstdint>

namespace qbs {
namespace {

// Each byte is widened before its shift, so the top byte cannot overflow a signed int, and the
// result does not depend on the host's byte order: 00 7C 00 00 gives 0x7C00.
uint32_t Le32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

PixelEncoding EncodingOf(uint32_t compression, uint16_t bits) {
    switch (compression) {
        case 0: return PixelEncoding::kUncompressed;
        case 1: return bits == 8 ? PixelEncoding::kRle8 : PixelEncoding::kUnsupported;
        case 2: return bits == 4 ? PixelEncoding::kRle4 : PixelEncoding::kUnsupported;
        case 3:
        case 6: return bits == 16 || bits == 32 ? PixelEncoding::kBitFields : PixelEncoding::kUnsupported;
        case 4: return PixelEncoding::kJpeg;
        case 5: return PixelEncoding::kPng;
        default: return PixelEncoding::kUnsupported;
    }
}

constexpr uint32_t kInfoStart = 14;
constexpr uint32_t kInfoBytes = 40;

}  // namespace

bool PagePixelFormat(const BitmapAnalysis& analysis, BitmapStream& bitmap, PixelFormat& format,
                     std::string& problem) {
    const InfoHeader& info = analysis.info;
    const uint32_t size = info.headerSize;
    // Tested before format is touched, so a refusal leaves the caller's format as it was.
    if (size != 40 && size != 52 && size != 56 && size != 108 && size != 124) {
        problem = "the picture of an info header of " + std::to_string(size) +
                  " bytes is not shown here";
        return false;
    }
    format = PixelFormat{};
    format.width = info.width;
    format.height = info.height;
    format.bitsPerPixel = info.bitsPerPixel;
    format.encoding = EncodingOf(info.compression, info.bitsPerPixel);
    format.pixelDataOffset = analysis.file.pixelDataOffset;
    // An unknown length becomes 0, which leaves no room for palette entries below.
    format.fileLength = analysis.lengthKnown ? analysis.length : 0;

    // Masks follow the 40 bytes: inside a v2+ header, or after a 40-byte one as 3 or 4 fields.
    const bool bitFields = info.compression == 3 || info.compression == 6;
    const uint32_t maskFields = !bitFields ? 0 : (size >= 56 || info.compression == 6 ? 4 : 3);
    uint32_t masksAfterHeader = 0;
    if (bitFields) {
        unsigned char masks[16] = {};
        bitmap.SeekFromStart(kInfoStart + kInfoBytes);
        bitmap.Read(masks, 4, maskFields);
        format.redMask = Le32(masks);
        format.greenMask = Le32(masks + 4);
        format.blueMask = Le32(masks + 8);
        format.alphaMask = maskFields == 4 ? Le32(masks + 12) : 0;
        // Longer headers already count the masks in their size; adding them again would start the
        // palette too late.
        if (size == kInfoBytes) masksAfterHeader = maskFields * 4;
    } else if (info.bitsPerPixel == 16) {
        // Five bits per channel; bit 15 belongs to no mask.
        format.redMask = 0x7C00;
        format.greenMask = 0x03E0;
        format.blueMask = 0x001F;
    } else if (info.bitsPerPixel == 32) {
        format.redMask = 0xFF0000;
        format.greenMask = 0xFF00;
        format.blueMask = 0xFF;
    }

    // The palette as a decoder takes it: colors used when it is 1 to 2^bits, else 2^bits, of the
    // entries that lie before the pixel data and inside the file.
    if (info.bitsPerPixel >= 1 && info.bitsPerPixel <= 8) {
        const uint64_t full = uint64_t{1} << info.bitsPerPixel;
        uint64_t count = info.colorsUsed >= 1 && info.colorsUsed <= full ? info.colorsUsed : full;
        const uint64_t start = uint64_t{kInfoStart} + size + masksAfterHeader;
        const uint64_t offset = analysis.file.pixelDataOffset;
        // Comparing first keeps the unsigned subtraction from wrapping. With a 40-byte header, no
        // masks and pixels at 118, (118 - 54) / 4 leaves 16 entries, even if 8 bits allow 256.
        const uint64_t beforePixels = offset > start ? (offset - start) / 4 : 0;
        const uint64_t inFile = format.fileLength > start ? (format.fileLength - start) / 4 : 0;
        if (count > beforePixels) count = beforePixels;
        if (count > inFile) count = inFile;
        unsigned char entries[kMaxPaletteColors * 4];
        bitmap.SeekTo(start);
        const std::size_t read = count > 0 ? bitmap.Read(entries, 4, static_cast<std::size_t>(count)) : 0;
        format.paletteColors = static_cast<uint32_t>(read);
        for (std::size_t i = 0; i < read; ++i) {
            // Entries are stored blue, green, red and a fourth byte, which is dropped.
            format.palette[i] = PaletteColor{entries[i * 4 + 2], entries[i * 4 + 1], entries[i * 4]};
        }
    }
    return true;
}

}  // namespace qbs

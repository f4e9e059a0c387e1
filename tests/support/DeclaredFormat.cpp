/*
 * Turns the first bytes of a bitmap file into a qbs::PixelFormat. The header size picks the
 * layout, the compression number picks the encoding and the masks, and a depth of 1 to 8 bits
 * brings in the palette. Reads of header fields go through Fields, which turns a short file or
 * header into zeros instead of an error.
 */
#include "DeclaredFormat.h"

namespace qbs_test {

namespace {

// A field past the bytes given reads as 0, as a field past the header's size does.
struct Fields {
    const uint8_t* bytes;
    std::size_t count;
    // Both bytes must lie inside, or the result is 0. U32 checks its halves separately, so a field
    // cut in the middle keeps its low half.
    uint32_t U16(std::size_t at) const {
        return at + 2 <= count ? uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 : 0;
    }
    uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }
};

// From 3 on, the same number means something else in an OS/2 header, so the header's kind has to
// be known first.
qbs::PixelEncoding EncodingOf(uint32_t compression, bool os2) {
    switch (compression) {
        case 0: return qbs::PixelEncoding::kUncompressed;
        case 1: return qbs::PixelEncoding::kRle8;
        case 2: return qbs::PixelEncoding::kRle4;
        case 3: return os2 ? qbs::PixelEncoding::kHuffman1D : qbs::PixelEncoding::kBitFields;
        case 4: return os2 ? qbs::PixelEncoding::kRle24 : qbs::PixelEncoding::kJpeg;
        case 5: return os2 ? qbs::PixelEncoding::kUnsupported : qbs::PixelEncoding::kPng;
        case 6: return os2 ? qbs::PixelEncoding::kUnsupported : qbs::PixelEncoding::kBitFields;
        default: return qbs::PixelEncoding::kUnsupported;
    }
}

}  // namespace

bool DeclaredFormat(const uint8_t* bytes, std::size_t count, uint64_t fileLength,
                    qbs::PixelFormat* format) {
    // 14 bytes of file header and the 4 bytes of the info header's size.
    if (count < 18) return false;
    const uint32_t headerSize = Fields{bytes, count}.U32(14);
    // Fields past the declared size read as 0.
    const std::size_t limit = 14 + uint64_t{headerSize} < count ? 14 + headerSize : count;
    const Fields f{bytes, limit};
    *format = qbs::PixelFormat{};
    format->pixelDataOffset = f.U32(10);
    format->fileLength = fileLength;
    const bool core = headerSize == 12;
    // Sizes such as 16 and 64 count as OS/2 headers; 40, 52 and 56 are Windows headers within the
    // same range.
    const bool os2 = headerSize >= 16 && headerSize <= 64 && headerSize % 4 == 0 &&
                     headerSize != 40 && headerSize != 52 && headerSize != 56;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    if (core) {
        // The 12-byte header has 16-bit dimensions and neither a compression nor a color count;
        // both stay 0.
        format->width = static_cast<int32_t>(f.U16(18));
        format->height = static_cast<int32_t>(f.U16(20));
        format->bitsPerPixel = static_cast<uint16_t>(f.U16(24));
    } else {
        format->width = static_cast<int32_t>(f.U32(18));
        format->height = static_cast<int32_t>(f.U32(22));
        format->bitsPerPixel = static_cast<uint16_t>(f.U16(28));
        compression = f.U32(30);
        colorsUsed = f.U32(46);
    }
    format->encoding = EncodingOf(compression, os2 || core);
    const uint16_t bits = format->bitsPerPixel;
    uint64_t paletteStart = 14 + uint64_t{headerSize};
    if (compression == 0 && bits == 16) {
        format->redMask = 0x7C00;
        format->greenMask = 0x03E0;
        format->blueMask = 0x001F;
    } else if (compression == 0 && bits == 32) {
        format->redMask = 0xFF0000;
        format->greenMask = 0xFF00;
        format->blueMask = 0xFF;
    } else if ((compression == 3 || compression == 6) && !os2 && !core) {
        // Masks in the header from 52 bytes on, else right after a 40-byte one.
        const Fields masks{bytes, headerSize >= 52 ? limit : count};
        // With a 40-byte header the masks start at 14 + 40 = 54, just where limit ends, so they
        // are read against count.
        format->redMask = masks.U32(54);
        format->greenMask = masks.U32(58);
        format->blueMask = masks.U32(62);
        if (compression == 6 || headerSize >= 56) format->alphaMask = masks.U32(66);
        // Masks behind a 40-byte header push the palette back: three take 12 bytes, four take 16.
        if (headerSize < 52) paletteStart += compression == 6 ? 16 : 12;
    }
    if (bits >= 1 && bits <= 8) {
        const uint32_t full = 1u << bits;
        // A color count of 0, or one above what the depth can index, means a full palette.
        uint32_t entries = !core && colorsUsed >= 1 && colorsUsed <= full ? colorsUsed : full;
        const uint32_t entrySize = core ? 3 : 4;
        // The palette ends where the pixels or the file do. With paletteStart 54, an offset of 70
        // and 4-byte entries, (70 - 54) / 4 leaves 4 entries.
        const uint64_t end = format->pixelDataOffset < fileLength ? format->pixelDataOffset : fileLength;
        const uint64_t fit = end > paletteStart ? (end - paletteStart) / entrySize : 0;
        if (fit < entries) entries = static_cast<uint32_t>(fit);
        uint32_t taken = 0;
        for (; taken < entries; ++taken) {
            const uint64_t at = paletteStart + uint64_t{taken} * entrySize;
            // Only the three color bytes of an entry are needed. The palette stops at the first
            // entry that the given bytes do not hold, and paletteColors counts those before it.
            if (at + 3 > count) break;
            format->palette[taken] = {bytes[at + 2], bytes[at + 1], bytes[at]};
        }
        format->paletteColors = taken;
    }
    return true;
}

}  // namespace qbs_test

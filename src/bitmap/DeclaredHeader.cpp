/*
 * Turns the raw bytes of an info header into one DeclaredHeader, with the layout chosen by the
 * size field. DecodeDeclaredHeader runs its steps in a fixed order, since each reads what earlier
 * ones stored: the version picks the fields, depth and compression pick the masks, and masks that
 * follow the header move the palette. The reads go through a bounds-checked reader, so a header
 * cut short yields zeros and needs no error path. The other functions map sizes, intents and enum
 * values to versions and names.
 */
#include "bitmap/DeclaredHeader.h"

namespace qbs {
namespace {

// Little-endian fields of a header that may end early: a byte past what was read counts as 0.
class FieldReader {
public:
    FieldReader(const unsigned char* bytes, std::size_t count) : bytes_(bytes), count_(count) {}

    uint32_t U16(std::size_t offset) const { return Byte(offset) | Byte(offset + 1) << 8; }
    uint32_t U32(std::size_t offset) const {
        // Byte returns uint32_t, so a top byte of 0x80 or more shifts into bit 31 without signed
        // overflow.
        return Byte(offset) | Byte(offset + 1) << 8 | Byte(offset + 2) << 16 |
               Byte(offset + 3) << 24;
    }
    int32_t I32(std::size_t offset) const { return AsSigned32(U32(offset)); }

private:
    uint32_t Byte(std::size_t offset) const {
        return offset < count_ ? static_cast<uint32_t>(bytes_[offset]) : 0u;
    }

    const unsigned char* bytes_;
    std::size_t count_;
};

constexpr BitMasks kDefault16 = {0x7C00, 0x03E0, 0x001F, 0};
constexpr BitMasks kDefault32 = {0xFF0000, 0xFF00, 0xFF, 0};

bool HasMaskFields(HeaderVersion version) {
    return version == HeaderVersion::kV2 || version == HeaderVersion::kV3 ||
           version == HeaderVersion::kV4 || version == HeaderVersion::kV5;
}

void ReadFields(const FieldReader& in, DeclaredHeader& header) {
    // A core header ends at byte 12. Its compression and colorsUsed keep the 0 they start with,
    // and TakeMasks then treats it as uncompressed.
    if (IsCore(header)) {
        header.width = static_cast<int32_t>(in.U16(4));
        header.height = static_cast<int32_t>(in.U16(6));
        header.planes = static_cast<uint16_t>(in.U16(8));
        header.bitsPerPixel = static_cast<uint16_t>(in.U16(10));
        return;
    }
    // An os2 header may be as short as 16 bytes; the reads from offset 16 on then give 0.
    header.width = in.I32(4);
    header.height = in.I32(8);
    header.planes = static_cast<uint16_t>(in.U16(12));
    header.bitsPerPixel = static_cast<uint16_t>(in.U16(14));
    header.compression = in.U32(16);
    header.imageSize = in.U32(20);
    header.xPixelsPerMeter = in.I32(24);
    header.yPixelsPerMeter = in.I32(28);
    header.colorsUsed = in.U32(32);
    header.importantColors = in.U32(36);
    if (header.version == HeaderVersion::kV4 || header.version == HeaderVersion::kV5) {
        header.colorSpaceType = in.U32(56);
        for (std::size_t i = 0; i < 3; ++i) {
            // Each endpoint takes 12 bytes: red at 60, green at 72, blue at 84, ending at 96 where
            // the gammas start. The masks at 40 to 55 are left to TakeMasks.
            header.endpoints[i] = {in.I32(60 + 12 * i), in.I32(64 + 12 * i), in.I32(68 + 12 * i)};
        }
        header.gammaRed = in.U32(96);
        header.gammaGreen = in.U32(100);
        header.gammaBlue = in.U32(104);
    }
    if (header.version == HeaderVersion::kV5) {
        header.intent = in.U32(108);
        header.profileOffset = in.U32(112);
        header.profileSize = in.U32(116);
    }
}

// Bit fields (3) and alpha bit fields (6) store their masks; uncompressed 16 and 32 bits use the
// defaults whatever a longer header holds in its mask fields, as decoders do.
void TakeMasks(const FieldReader& header, const FieldReader& following, DeclaredHeader& declared) {
    const uint32_t compression = declared.compression;
    const uint32_t bits = declared.bitsPerPixel;
    // Core and os2 headers return before the bit-field branch, because a 3 in an os2 header does
    // not announce masks.
    if (IsCore(declared) || IsOs2(declared)) {
        if (compression == 0 && (bits == 16 || bits == 32)) {
            declared.maskSource = MaskSource::kDefault;
            declared.masks = bits == 16 ? kDefault16 : kDefault32;
        }
        return;
    }
    if (compression == 3 || compression == 6) {
        if (declared.streamed) {
            // Where the masks lie is known, so the palette still starts after them.
            if (!HasMaskFields(declared.version)) {
                // Only the length is recorded, for PlacePalette; maskSource stays kNone and the
                // masks stay 0.
                declared.followingMaskBytes = compression == 3 ? 12u : 16u;
            }
        } else if (HasMaskFields(declared.version)) {
            declared.maskSource = MaskSource::kHeader;
            // A v2 header has no alpha field; a v3 header's counts with bit fields too.
            declared.masks = {header.U32(40), header.U32(44), header.U32(48),
                              declared.version == HeaderVersion::kV2 ? 0u : header.U32(52)};
        } else {
            declared.maskSource = MaskSource::kFollowing;
            declared.followingMaskBytes = compression == 3 ? 12u : 16u;
            declared.masks = {following.U32(0), following.U32(4), following.U32(8),
                              compression == 6 ? following.U32(12) : 0u};
        }
    } else if (compression == 0 && (bits == 16 || bits == 32)) {
        declared.maskSource = MaskSource::kDefault;
        declared.masks = bits == 16 ? kDefault16 : kDefault32;
    }
}

void PlacePalette(const FileHeader& file, const uint64_t* length, DeclaredHeader& header) {
    // infoOffset is 64-bit, so the sum cannot wrap at 2^32 whatever size is declared. A 40-byte
    // header at 14 with compression 3 ends at 14 + 40 + 12 = 66. TakeMasks must have run first to
    // set followingMaskBytes.
    header.headersEnd = header.infoOffset + header.size + uint64_t{header.followingMaskBytes};
    header.paletteEntryBytes = IsCore(header) ? 3u : 4u;
    // Deeper images keep both color counts at 0, and the shift below is at most 8.
    if (header.bitsPerPixel > 8) return;
    const uint64_t depthColors = uint64_t{1} << header.bitsPerPixel;
    const uint64_t used = IsCore(header) ? 0 : header.colorsUsed;
    header.paletteDeclaredColors = used != 0 ? used : depthColors;
    // A count above 2^bits is kept as declared but not taken: 4 bits with 300 colors used gives
    // 300 declared and 16 taken.
    uint64_t taken = used >= 1 && used <= depthColors ? used : depthColors;
    const uint64_t start = header.headersEnd;
    const uint64_t offset = file.pixelDataOffset;
    // Only whole entries count, and an offset at or before the start gives 0 instead of a wrapped
    // difference. With 4-byte entries from 54, an offset of 118 leaves room for 64 / 4 = 16, and
    // an offset of 100 for 46 / 4 = 11.
    const uint64_t beforePixels = offset > start ? (offset - start) / header.paletteEntryBytes : 0;
    if (taken > beforePixels) taken = beforePixels;
    if (length != nullptr) {
        const uint64_t inFile = *length > start ? (*length - start) / header.paletteEntryBytes : 0;
        if (taken > inFile) taken = inFile;
    }
    header.paletteColors = static_cast<uint32_t>(taken);  // at most 256
}

}  // namespace

const char* HeaderVersionName(HeaderVersion version) {
    switch (version) {
        case HeaderVersion::kCore: return "core";
        case HeaderVersion::kOs2: return "os2";
        case HeaderVersion::kInfo: return "info";
        case HeaderVersion::kV2: return "v2";
        case HeaderVersion::kV3: return "v3";
        case HeaderVersion::kV4: return "v4";
        case HeaderVersion::kV5: return "v5";
        case HeaderVersion::kUnknown: return "unknown";
    }
    // The switch has no default, so a compiler can warn when an enumerator lacks its case; a value
    // outside the enumerators ends here.
    return "unknown";
}

const char* MaskSourceName(MaskSource source) {
    switch (source) {
        case MaskSource::kNone: return "";
        case MaskSource::kDefault: return "default";
        case MaskSource::kHeader: return "header";
        case MaskSource::kFollowing: return "following";
    }
    return "";
}

const char* ColorSpaceName(uint32_t colorSpaceType) {
    switch (colorSpaceType) {
        case kCalibratedRgb: return "calibrated";
        case kColorSpaceSrgb: return "sRGB";
        case kColorSpaceWindows: return "windows";
        case kProfileLinked: return "linked";
        case kProfileEmbedded: return "embedded";
        default: return "unknown";
    }
}

// The field is matched whole, not bit by bit, so 0 or a combination such as 3 gives kUnknown. ICC
// profiles number the same intents differently, so IccIntent cannot be used here.
RenderingIntent BitmapIntent(uint32_t intent) {
    switch (intent) {
        case 1: return RenderingIntent::kSaturation;            // business
        case 2: return RenderingIntent::kRelativeColorimetric;  // graphics
        case 4: return RenderingIntent::kPerceptual;            // images
        case 8: return RenderingIntent::kAbsoluteColorimetric;
        default: return RenderingIntent::kUnknown;
    }
}

HeaderVersion VersionOfSize(uint32_t size) {
    // The exact sizes must be tested first: 40, 52 and 56 would also pass the os2 test below.
    switch (size) {
        case 12: return HeaderVersion::kCore;
        case 40: return HeaderVersion::kInfo;
        case 52: return HeaderVersion::kV2;
        case 56: return HeaderVersion::kV3;
        case 108: return HeaderVersion::kV4;
        case 124: return HeaderVersion::kV5;
        default: break;
    }
    if (size >= 16 && size <= 64 && size % 4 == 0) return HeaderVersion::kOs2;
    return HeaderVersion::kUnknown;
}

bool IsKnownHeaderSize(uint32_t size) { return VersionOfSize(size) != HeaderVersion::kUnknown; }

uint32_t DeclaredSize(const unsigned char* header, std::size_t count) {
    // The reader alone would fill missing bytes with 0 and make a size of 40 out of just 28 00
    // (hex), so a partial field counts as 0.
    return count < 4 ? 0u : FieldReader(header, count).U32(0);
}

bool HoldsWholeHeader(const unsigned char* header, std::size_t count) {
    const uint32_t size = DeclaredSize(header, count);
    // A size of 0 from a short read is not a known one, so it gives false too.
    return IsKnownHeaderSize(size) && size <= count;
}

DeclaredHeader DecodeDeclaredHeader(const DeclaredHeaderBytes& bytes, const FileHeader& file,
                                    const uint64_t* length) {
    // The braces zero the whole struct, which the steps below rely on: they assign only what the
    // version has, and maskSource starts as kNone, its zero value.
    DeclaredHeader header{};
    header.streamed = bytes.streamed;
    header.infoOffset = bytes.infoOffset;
    const FieldReader whole(bytes.header, bytes.headerCount);
    header.size = whole.U32(0);
    header.version = VersionOfSize(header.size);
    // Fields past the declared size are 0; an unknown size is read as 40 bytes, as the report
    // reads it.
    std::size_t fieldBytes = header.version == HeaderVersion::kUnknown ? kInfoHeaderBytes
                                                                         : header.size;
    if (fieldBytes > bytes.headerCount) fieldBytes = bytes.headerCount;
    // This second reader ends at the declared size or at the bytes read, whichever is less. Bytes
    // after a short header are thus not taken for its fields: a 16-byte os2 header has compression
    // 0 whatever follows it.
    const FieldReader in(bytes.header, fieldBytes);
    ReadFields(in, header);
    TakeMasks(in, FieldReader(bytes.following, bytes.followingCount), header);
    PlacePalette(file, length, header);
    return header;
}

}  // namespace qbs

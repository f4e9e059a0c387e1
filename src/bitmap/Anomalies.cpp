/*
 * Tests a bitmap's headers against each other, against the file's length and against what the
 * decoder met, and returns the contradictions as a set of bits. FindAnomalies applies its rules
 * independently, so one fault can raise several anomalies. A table indexed by the enumeration
 * supplies each anomaly's code and severity, and WorstSeverity reduces a set to a single verdict.
 * Without a length the tests against the end of the file are left out.
 */
#include "bitmap/Anomalies.h"

#include <initializer_list>
#include <limits>

namespace qbs {
namespace {

// Row i describes the anomaly of value i, so a new one goes into the same place in both. Too few
// rows still compile and leave null codes at the end.
struct AnomalyEntry {
    const char* code;
    Severity severity;
};

// In the order of the enumeration; docs/formats.md holds the same table with its explanations.
constexpr AnomalyEntry kAnomalyTable[kAnomalyCount] = {
    {"reserved_fields_set", Severity::kWarning},
    {"file_size_mismatch", Severity::kWarning},
    {"info_header_size_unknown", Severity::kError},
    {"info_header_short", Severity::kError},
    {"planes_not_one", Severity::kError},
    {"bit_depth_unusual", Severity::kError},
    {"compression_unknown", Severity::kError},
    {"compression_depth_mismatch", Severity::kError},
    {"rle_top_down", Severity::kError},
    {"zero_dimension", Severity::kWarning},
    {"negative_width", Severity::kError},
    {"dimension_int_min", Severity::kError},
    {"size_wraps", Severity::kError},
    {"image_size_mismatch", Severity::kWarning},
    {"colors_used_exceeds_depth", Severity::kError},
    {"important_colors_exceed_used", Severity::kWarning},
    {"pixel_offset_in_headers", Severity::kError},
    {"pixel_data_beyond_eof", Severity::kError},
    {"pixel_data_truncated", Severity::kError},
    {"palette_truncated", Severity::kError},
    {"resolution_implausible", Severity::kWarning},
    {"bitfields_zero_mask", Severity::kError},
    {"bitfields_overlap", Severity::kError},
    {"bitfields_not_contiguous", Severity::kWarning},
    {"bitfields_beyond_depth", Severity::kError},
    {"embedded_payload_mismatch", Severity::kError},
    {"profile_outside_file", Severity::kError},
    {"profile_not_icc", Severity::kError},
    {"profile_size_mismatch", Severity::kWarning},
    {"palette_index_out_of_range", Severity::kError},
    {"rle_run_past_row", Severity::kError},
    {"rle_past_last_row", Severity::kError},
    {"rle_stream_truncated", Severity::kError},
    {"rle_pixels_unset", Severity::kWarning},
    {"pixels_not_decoded", Severity::kWarning},
};

// Exact products of header fields reach 2^75; a product that does not fit in 64 bits is larger
// than any length or field it is compared with, so it saturates.
uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
    // Dividing tests for overflow without causing it, and a = 0 must be kept from the division.
    // For 2^40 times 2^30 the quotient is 2^24 - 1, less than b, so the result saturates.
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) {
        return std::numeric_limits<uint64_t>::max();
    }
    return a * b;
}

bool IsOneOf(uint32_t value, std::initializer_list<uint32_t> values) {
    for (const uint32_t candidate : values) {
        if (value == candidate) return true;
    }
    return false;
}

// One run of set bits: adding the lowest set bit carries through the run and clears it.
bool IsContiguous(uint32_t mask) {
    // 0xF0 plus its lowest bit 0x10 is 0x100, which shares no bit with the mask: one run. 0x50
    // plus 0x10 is 0x60, which shares 0x40: scattered. A zero mask counts as contiguous.
    const uint64_t carried = uint64_t{mask} + (mask & (~mask + 1u));
    return (carried & mask) == 0;
}

bool IsUncompressedOrBitFields(const DeclaredHeader& header) {
    // OS/2 headers use 3 for Huffman coding, where Windows headers use it for bit fields.
    if (IsOs2(header)) return header.compression == 0;
    return IsOneOf(header.compression, {0, 3, 6});
}

bool IsRle(const DeclaredHeader& header) {
    // Compression 4 is 24-bit run-length coding in OS/2 headers but JPEG in Windows headers, so it
    // needs the header's kind.
    return header.compression == 1 || header.compression == 2 ||
           (IsOs2(header) && header.compression == 4);
}

bool DepthMismatchesCompression(const DeclaredHeader& header) {
    const uint32_t bits = header.bitsPerPixel;
    // Values without a case, 0 and 5 among them, are tied to no depth here.
    switch (header.compression) {
        case 1: return bits != 8;
        case 2: return bits != 4;
        case 3: return IsOs2(header) ? bits != 1 : bits != 16 && bits != 32;
        case 4: return IsOs2(header) && bits != 24;
        case 6: return !IsOs2(header) && bits != 16 && bits != 32;
        default: return false;
    }
}

// The header's own masks: the defaults of uncompressed data cannot be wrong.
bool HasStoredMasks(const DeclaredHeader& header) {
    return header.maskSource == MaskSource::kHeader || header.maskSource == MaskSource::kFollowing;
}

}  // namespace

const char* AnomalyCode(Anomaly anomaly) {
    const uint32_t index = static_cast<uint32_t>(anomaly);
    return index < kAnomalyCount ? kAnomalyTable[index].code : "";
}

Severity AnomalySeverity(Anomaly anomaly) {
    const uint32_t index = static_cast<uint32_t>(anomaly);
    // A value past the table counts as an error, so it is never taken for harmless.
    return index < kAnomalyCount ? kAnomalyTable[index].severity : Severity::kError;
}

Severity WorstSeverity(AnomalySet anomalies) {
    Severity worst = Severity::kOk;
    for (uint32_t i = 0; i < kAnomalyCount; ++i) {
        const Anomaly anomaly = static_cast<Anomaly>(i);
        // Relies on the severities being declared in rising order; an empty set stays kOk.
        if (Contains(anomalies, anomaly) && AnomalySeverity(anomaly) > worst) {
            worst = AnomalySeverity(anomaly);
        }
    }
    return worst;
}

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::kOk: return "ok";
        case Severity::kWarning: return "warning";
        case Severity::kError: return "error";
    }
    return "error";
}

AnomalySet FindAnomalies(const FileHeader& file, const DeclaredHeader& header,
                         const uint64_t* length, const ContentFacts& content) {
    // Magnitudes, so that -2^31 counts as 2^31; nothing below wraps.
    const uint64_t width = AbsoluteValue(header.width);
    const uint64_t height = AbsoluteValue(header.height);
    const uint32_t bits = header.bitsPerPixel;
    const uint32_t compression = header.compression;
    const bool os2 = IsOs2(header);
    const bool uncompressed = IsUncompressedOrBitFields(header);
    const bool embedded = !os2 && (compression == 4 || compression == 5);
    // At most 2^31 times 2^31, or 2^62, which fits in 64 bits.
    const uint64_t totalPixels = width * height;
    // Adding 31 rounds up to whole 32-bit words: 5 pixels of 24 bits give 120 + 31 = 151, hence 4
    // words or 16 bytes a row.
    const uint64_t rowBits = width * bits + 31;
    const uint64_t imageBytes = SaturatingMultiply(RowStride(width, bits), height);
    // 4 bits give 16 colors. The 0 for deeper bitmaps is no limit: the tests that use this value
    // ask for bits <= 8 first.
    const uint64_t depthColors = bits <= 8 ? uint64_t{1} << bits : 0;
    const BitMasks& masks = header.masks;

    AnomalySet found = 0;
    // The condition is evaluated before the call, so a test that reads through length must guard
    // against null itself or stand inside an if.
    const auto flag = [&found](Anomaly anomaly, bool condition) {
        if (condition) found |= SetOf(anomaly);
    };
    flag(Anomaly::kReservedFieldsSet, file.reserved1 != 0 || file.reserved2 != 0);
    flag(Anomaly::kFileSizeMismatch,
         length != nullptr && !content.sizeOfHeaders && file.fileSize != *length);
    flag(Anomaly::kInfoHeaderSizeUnknown, !IsKnownHeaderSize(header.size));
    // A size that is unknown and also too short raises both this anomaly and the one before.
    flag(Anomaly::kInfoHeaderShort,
         header.size < kInfoHeaderBytes && !IsKnownHeaderSize(header.size));
    flag(Anomaly::kPlanesNotOne, header.planes != 1);
    // JPEG and PNG payloads carry their own depth, so 0 is what such headers store.
    flag(Anomaly::kBitDepthUnusual,
         !IsOneOf(bits, {1, 2, 4, 8, 16, 24, 32, 64}) && !(bits == 0 && embedded));
    // OS/2 headers define compressions 0 to 4, the others 0 to 6.
    flag(Anomaly::kCompressionUnknown, compression > (os2 ? 4u : 6u));
    flag(Anomaly::kCompressionDepthMismatch, DepthMismatchesCompression(header));
    // A negative height means rows stored top first, whereas run-length data is laid out from the
    // bottom row up.
    flag(Anomaly::kRleTopDown, IsRle(header) && header.height < 0);
    flag(Anomaly::kZeroDimension, header.width == 0 || header.height == 0);
    flag(Anomaly::kNegativeWidth, header.width < 0);
    // -2^31 has no positive counterpart in 32 bits. As a width it raises the negative width too.
    flag(Anomaly::kDimensionIntMin, header.width == INT32_MIN || header.height == INT32_MIN);
    // Where the report's total pixels, row size or calculated image size would wrap.
    flag(Anomaly::kSizeWraps, totalPixels >= (uint64_t{1} << 32) ||
                                  rowBits >= (uint64_t{1} << 31) ||
                                  imageBytes >= (uint64_t{1} << 32));
    // A stored size of 0 is allowed for such data. Two rows of 16 bytes must otherwise state
    // exactly 32.
    flag(Anomaly::kImageSizeMismatch,
         uncompressed && header.imageSize != 0 && header.imageSize != imageBytes);
    flag(Anomaly::kColorsUsedExceedsDepth, bits <= 8 && header.colorsUsed > depthColors);
    // With no colors-used count the depth sets the limit: at 4 bits, 16 important colors pass and
    // 17 do not.
    flag(Anomaly::kImportantColorsExceedUsed,
         header.importantColors != 0 &&
             ((header.colorsUsed != 0 && header.importantColors > header.colorsUsed) ||
              (header.colorsUsed == 0 && bits <= 8 && header.importantColors > depthColors)));
    // An offset equal to the end of the headers passes, since pixel data may follow them directly.
    flag(Anomaly::kPixelOffsetInHeaders, file.pixelDataOffset < header.headersEnd);
    if (length != nullptr) {
        const uint64_t actual = *length;
        const uint64_t offset = file.pixelDataOffset;
        flag(Anomaly::kPixelDataBeyondEof, totalPixels != 0 && offset >= actual);
        // Testing offset < actual first keeps the unsigned subtraction from wrapping, and it
        // excludes the case above. With offset 54, length 80 and 32 bytes needed, only 26 are
        // there.
        flag(Anomaly::kPixelDataTruncated, uncompressed && totalPixels != 0 && offset < actual &&
                                               actual - offset < imageBytes);
        const uint64_t paletteBytes =
            SaturatingMultiply(header.paletteDeclaredColors, header.paletteEntryBytes);
        // 16 entries of 4 bytes after headers that end at 54 need a file of at least 118 bytes.
        flag(Anomaly::kPaletteTruncated, bits <= 8 && actual < header.headersEnd + paletteBytes);
    }
    flag(Anomaly::kResolutionImplausible,
         header.xPixelsPerMeter < 0 || header.xPixelsPerMeter > 1000000 ||
             header.yPixelsPerMeter < 0 || header.yPixelsPerMeter > 1000000);
    if (HasStoredMasks(header)) {
        const uint32_t all[4] = {masks.red, masks.green, masks.blue, masks.alpha};
        bool overlap = false, scattered = false, beyond = false;
        uint32_t seen = 0;
        for (const uint32_t mask : all) {
            // Compared before this mask joins seen, or each nonzero mask would overlap itself.
            // 0xF800 and 0x0FE0 share 0x0800.
            overlap = overlap || (seen & mask) != 0;
            seen |= mask;
            scattered = scattered || !IsContiguous(mask);
            // Shifting a 32-bit value by 32 or more is undefined, hence the guard. At 16 bits,
            // 0x00FF0000 leaves 0xFF and lies beyond the depth.
            beyond = beyond || (bits < 32 && (mask >> bits) != 0);
        }
        // Alpha is left out, as a bitmap without transparency has a zero alpha mask.
        flag(Anomaly::kBitfieldsZeroMask, masks.red == 0 || masks.green == 0 || masks.blue == 0);
        flag(Anomaly::kBitfieldsOverlap, overlap);
        flag(Anomaly::kBitfieldsNotContiguous, scattered);
        flag(Anomaly::kBitfieldsBeyondDepth, beyond);
    }
    flag(Anomaly::kEmbeddedPayloadMismatch,
         embedded && content.payloadChecked && !content.payloadSignatureFound);
    if (length != nullptr && header.version == HeaderVersion::kV5 && header.profileSize != 0) {
        // The profile's offset counts from the info header, not from the start of the file: 14 +
        // 1000 + 500 ends at 1514, and a file of that length holds it.
        const uint64_t profileEnd = header.infoOffset + header.profileOffset + header.profileSize;
        flag(Anomaly::kProfileOutsideFile, profileEnd > *length);
    }
    if (content.profileChecked) {
        flag(Anomaly::kProfileNotIcc, !content.profileSignatureFound);
        // The size stated inside the profile is compared only once its signature is found; without
        // one those bytes need not be a size.
        flag(Anomaly::kProfileSizeMismatch, content.profileSignatureFound &&
                                                content.profileStatedSize != header.profileSize);
    }
    // Without a decoding these facts say nothing, so none of them is raised.
    if (content.decoded) {
        flag(Anomaly::kPaletteIndexOutOfRange, content.paletteIndexOutOfRange);
        flag(Anomaly::kRleRunPastRow, content.rleRunPastRow);
        flag(Anomaly::kRlePastLastRow, content.rlePastLastRow);
        flag(Anomaly::kRleStreamTruncated, content.rleStreamTruncated);
        flag(Anomaly::kRlePixelsUnset, content.rlePixelsUnset);
        flag(Anomaly::kPixelsNotDecoded, content.pixelsNotDecoded);
    }
    return found;
}

}  // namespace qbs

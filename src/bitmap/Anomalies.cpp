#include "bitmap/Anomalies.h"

#include <initializer_list>
#include <limits>

namespace qbs {
namespace {

// Exact products of header fields reach 2^75; a product that does not fit in 64 bits is larger
// than any length or field it is compared with, so it saturates.
uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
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

}  // namespace

const char* AnomalyCode(Anomaly anomaly) {
    switch (anomaly) {
        case Anomaly::kReservedFieldsSet: return "reserved_fields_set";
        case Anomaly::kFileSizeMismatch: return "file_size_mismatch";
        case Anomaly::kInfoHeaderSizeUnknown: return "info_header_size_unknown";
        case Anomaly::kInfoHeaderShort: return "info_header_short";
        case Anomaly::kPlanesNotOne: return "planes_not_one";
        case Anomaly::kBitDepthUnusual: return "bit_depth_unusual";
        case Anomaly::kCompressionUnknown: return "compression_unknown";
        case Anomaly::kCompressionDepthMismatch: return "compression_depth_mismatch";
        case Anomaly::kRleTopDown: return "rle_top_down";
        case Anomaly::kZeroDimension: return "zero_dimension";
        case Anomaly::kNegativeWidth: return "negative_width";
        case Anomaly::kDimensionIntMin: return "dimension_int_min";
        case Anomaly::kSizeWraps: return "size_wraps";
        case Anomaly::kImageSizeMismatch: return "image_size_mismatch";
        case Anomaly::kColorsUsedExceedsDepth: return "colors_used_exceeds_depth";
        case Anomaly::kImportantColorsExceedUsed: return "important_colors_exceed_used";
        case Anomaly::kPixelOffsetInHeaders: return "pixel_offset_in_headers";
        case Anomaly::kPixelDataBeyondEof: return "pixel_data_beyond_eof";
        case Anomaly::kPixelDataTruncated: return "pixel_data_truncated";
        case Anomaly::kPaletteTruncated: return "palette_truncated";
    }
    return "";
}

AnomalySet FindAnomalies(const FileHeader& file, const InfoHeader& info, const uint64_t* length) {
    // Magnitudes, so that -2^31 counts as 2^31; nothing below wraps.
    const uint64_t width = AbsoluteValue(info.width);
    const uint64_t height = AbsoluteValue(info.height);
    const uint32_t bits = info.bitsPerPixel;
    const uint32_t compression = info.compression;
    const bool uncompressed = compression == 0 || compression == 3;
    const uint64_t totalPixels = width * height;
    const uint64_t rowBits = width * bits + 31;
    const uint64_t rowBytes = rowBits / 32 * 4;
    const uint64_t imageBytes = SaturatingMultiply(rowBytes, height);
    const uint64_t headersEnd = uint64_t{kFileHeaderBytes} + info.headerSize;
    const uint64_t depthColors = bits <= 8 ? uint64_t{1} << bits : 0;

    AnomalySet found = 0;
    const auto flag = [&found](Anomaly anomaly, bool condition) {
        if (condition) found |= 1u << static_cast<uint32_t>(anomaly);
    };
    flag(Anomaly::kReservedFieldsSet, file.reserved1 != 0 || file.reserved2 != 0);
    flag(Anomaly::kFileSizeMismatch, length != nullptr && file.fileSize != *length);
    flag(Anomaly::kInfoHeaderSizeUnknown,
         !IsOneOf(info.headerSize, {12, 16, 40, 52, 56, 64, 108, 124}));
    flag(Anomaly::kInfoHeaderShort, info.headerSize < kInfoHeaderBytes);
    flag(Anomaly::kPlanesNotOne, info.colorPlanes != 1);
    // JPEG and PNG payloads carry their own depth, so 0 is what such headers store.
    flag(Anomaly::kBitDepthUnusual, !IsOneOf(bits, {1, 2, 4, 8, 16, 24, 32}) &&
                                        !(bits == 0 && (compression == 4 || compression == 5)));
    flag(Anomaly::kCompressionUnknown, compression > 5);
    flag(Anomaly::kCompressionDepthMismatch, (compression == 1 && bits != 8) ||
                                                 (compression == 2 && bits != 4) ||
                                                 (compression == 3 && bits != 16 && bits != 32));
    flag(Anomaly::kRleTopDown, (compression == 1 || compression == 2) && info.height < 0);
    flag(Anomaly::kZeroDimension, info.width == 0 || info.height == 0);
    flag(Anomaly::kNegativeWidth, info.width < 0);
    flag(Anomaly::kDimensionIntMin, info.width == INT32_MIN || info.height == INT32_MIN);
    // Where the report's total pixels, row size or calculated image size wrapped.
    flag(Anomaly::kSizeWraps, totalPixels >= (uint64_t{1} << 32) || rowBits >= (uint64_t{1} << 31) ||
                                  imageBytes >= (uint64_t{1} << 32));
    flag(Anomaly::kImageSizeMismatch,
         uncompressed && info.imageSize != 0 && info.imageSize != imageBytes);
    flag(Anomaly::kColorsUsedExceedsDepth, bits <= 8 && info.colorsUsed > depthColors);
    flag(Anomaly::kImportantColorsExceedUsed,
         info.importantColors != 0 &&
             ((info.colorsUsed != 0 && info.importantColors > info.colorsUsed) ||
              (info.colorsUsed == 0 && bits <= 8 && info.importantColors > depthColors)));
    flag(Anomaly::kPixelOffsetInHeaders, file.pixelDataOffset < headersEnd);
    if (length != nullptr) {
        const uint64_t actual = *length;
        const uint64_t offset = file.pixelDataOffset;
        flag(Anomaly::kPixelDataBeyondEof, totalPixels != 0 && offset >= actual);
        flag(Anomaly::kPixelDataTruncated, uncompressed && totalPixels != 0 && offset < actual &&
                                               actual - offset < imageBytes);
        flag(Anomaly::kPaletteTruncated,
             bits <= 8 &&
                 actual < headersEnd + uint64_t{PaletteEntryCount(info)} * kPaletteEntryBytes);
    }
    return found;
}

}  // namespace qbs

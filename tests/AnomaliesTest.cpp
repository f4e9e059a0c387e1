// The anomaly codes: each condition alone at its boundaries, several together in their order,
// and the size checks skipped where the length of the file cannot be known.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/Anomalies.h"

namespace {

using qbs::FileHeader;
using qbs::InfoHeader;

// A 2 x 2 24-bit bitmap whose fields contradict nothing, in a file far longer than it needs.
struct Headers {
    FileHeader file{0x4D42, 100000, 0, 0, 54};
    InfoHeader info{40, 2, 2, 1, 24, 0, 0, 2835, 2835, 0, 0};
    bool lengthKnown = true;
    uint64_t length = 100000;
};

struct Case {
    const char* name;
    void (*change)(Headers&);
    std::vector<std::string> expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> Codes(qbs::AnomalySet set) {
    std::vector<std::string> codes;
    for (uint32_t i = 0; i < qbs::kAnomalyCount; ++i) {
        const auto anomaly = static_cast<qbs::Anomaly>(i);
        if (qbs::Contains(set, anomaly)) codes.push_back(qbs::AnomalyCode(anomaly));
    }
    return codes;
}

// A file of exactly this many bytes, as it states.
void FileOf(Headers& h, uint64_t length) {
    h.length = length;
    h.file.fileSize = static_cast<uint32_t>(length);
}

// Read from a pipe: no length to compare with.
void Piped(Headers& h) { h.lengthKnown = false; }

const Case kCases[] = {
    {"Clean", [](Headers&) {}, {}},
    {"ReservedField1", [](Headers& h) { h.file.reserved1 = 1; }, {"reserved_fields_set"}},
    {"ReservedField2", [](Headers& h) { h.file.reserved2 = 0xFFFF; }, {"reserved_fields_set"}},
    {"FileSizeOneShort", [](Headers& h) { h.file.fileSize = 99999; }, {"file_size_mismatch"}},
    {"FileSizeOneShortFromAPipe", [](Headers& h) { h.file.fileSize = 99999; Piped(h); }, {}},
    {"HeaderSize12", [](Headers& h) { h.info.headerSize = 12; }, {"info_header_short"}},
    {"HeaderSize16", [](Headers& h) { h.info.headerSize = 16; }, {"info_header_short"}},
    {"HeaderSize64", [](Headers& h) { h.info.headerSize = 64; h.file.pixelDataOffset = 78; }, {}},
    {"HeaderSize124", [](Headers& h) { h.info.headerSize = 124; h.file.pixelDataOffset = 138; }, {}},
    {"HeaderSize41", [](Headers& h) { h.info.headerSize = 41; h.file.pixelDataOffset = 55; },
     {"info_header_size_unknown"}},
    {"HeaderSize0", [](Headers& h) { h.info.headerSize = 0; },
     {"info_header_size_unknown", "info_header_short"}},
    // 14 + 0xFFFFFFFF wraps to 13 in 32 bits; exactly it is far past the offset.
    {"HeaderSizeMax", [](Headers& h) { h.info.headerSize = 0xFFFFFFFF; },
     {"info_header_size_unknown", "pixel_offset_in_headers"}},
    {"Planes0", [](Headers& h) { h.info.colorPlanes = 0; }, {"planes_not_one"}},
    {"Planes2", [](Headers& h) { h.info.colorPlanes = 2; }, {"planes_not_one"}},
    {"Depth0", [](Headers& h) { h.info.bitsPerPixel = 0; }, {"bit_depth_unusual"}},
    {"Depth0Jpeg", [](Headers& h) { h.info.bitsPerPixel = 0; h.info.compression = 4; }, {}},
    {"Depth0Png", [](Headers& h) { h.info.bitsPerPixel = 0; h.info.compression = 5; }, {}},
    {"Depth2", [](Headers& h) { h.info.bitsPerPixel = 2; }, {}},
    {"Depth48", [](Headers& h) { h.info.bitsPerPixel = 48; }, {"bit_depth_unusual"}},
    {"Compression6", [](Headers& h) { h.info.compression = 6; }, {"compression_unknown"}},
    {"CompressionMax", [](Headers& h) { h.info.compression = 0xFFFFFFFF; }, {"compression_unknown"}},
    {"Rle8At8Bits", [](Headers& h) { h.info.compression = 1; h.info.bitsPerPixel = 8; }, {}},
    {"Rle8At24Bits", [](Headers& h) { h.info.compression = 1; }, {"compression_depth_mismatch"}},
    {"Rle4At4Bits", [](Headers& h) { h.info.compression = 2; h.info.bitsPerPixel = 4; }, {}},
    {"Rle4At8Bits", [](Headers& h) { h.info.compression = 2; h.info.bitsPerPixel = 8; },
     {"compression_depth_mismatch"}},
    {"BitFieldsAt16Bits", [](Headers& h) { h.info.compression = 3; h.info.bitsPerPixel = 16; }, {}},
    {"BitFieldsAt32Bits", [](Headers& h) { h.info.compression = 3; h.info.bitsPerPixel = 32; }, {}},
    {"BitFieldsAt24Bits", [](Headers& h) { h.info.compression = 3; },
     {"compression_depth_mismatch"}},
    {"Rle8TopDown",
     [](Headers& h) { h.info.compression = 1; h.info.bitsPerPixel = 8; h.info.height = -2; },
     {"rle_top_down"}},
    {"Rle4TopDown",
     [](Headers& h) { h.info.compression = 2; h.info.bitsPerPixel = 4; h.info.height = -2; },
     {"rle_top_down"}},
    {"UncompressedTopDown", [](Headers& h) { h.info.height = -2; }, {}},
    {"Width0", [](Headers& h) { h.info.width = 0; }, {"zero_dimension"}},
    {"Height0", [](Headers& h) { h.info.height = 0; }, {"zero_dimension"}},
    {"NegativeWidth", [](Headers& h) { h.info.width = -2; }, {"negative_width"}},
    // Magnitudes of 2^31: 2^31 x 2 pixels is 2^32, and far more than the file holds.
    {"WidthIntMin", [](Headers& h) { h.info.width = INT32_MIN; },
     {"negative_width", "dimension_int_min", "size_wraps", "pixel_data_truncated"}},
    {"HeightIntMin", [](Headers& h) { h.info.height = INT32_MIN; },
     {"dimension_int_min", "size_wraps", "pixel_data_truncated"}},
    // The three products, each just below and at 2^32 (or 2^31 for the row's bits).
    {"PixelsBelow2To32",
     [](Headers& h) { h.info.width = 65536; h.info.height = 65535; h.info.bitsPerPixel = 1; Piped(h); },
     {}},
    {"PixelsAt2To32",
     [](Headers& h) { h.info.width = 65536; h.info.height = 65536; h.info.bitsPerPixel = 1; Piped(h); },
     {"size_wraps"}},
    {"RowBitsBelow2To31",
     [](Headers& h) { h.info.width = 67108863; h.info.height = 1; h.info.bitsPerPixel = 32; Piped(h); },
     {}},
    {"RowBitsAt2To31",
     [](Headers& h) { h.info.width = 67108864; h.info.height = 1; h.info.bitsPerPixel = 32; Piped(h); },
     {"size_wraps"}},
    {"ImageBytesBelow2To32",
     [](Headers& h) { h.info.width = 65536; h.info.height = 16383; h.info.bitsPerPixel = 32; Piped(h); },
     {}},
    {"ImageBytesAt2To32",
     [](Headers& h) { h.info.width = 65536; h.info.height = 16384; h.info.bitsPerPixel = 32; Piped(h); },
     {"size_wraps"}},
    // Two rows of 8 bytes (6 and 2 of padding).
    {"ImageSizeExact", [](Headers& h) { h.info.imageSize = 16; }, {}},
    {"ImageSizeOneMore", [](Headers& h) { h.info.imageSize = 17; }, {"image_size_mismatch"}},
    {"ImageSizeOfBitFields",
     [](Headers& h) { h.info.compression = 3; h.info.bitsPerPixel = 32; h.info.imageSize = 17; },
     {"image_size_mismatch"}},
    {"ImageSizeOfRle",
     [](Headers& h) { h.info.compression = 1; h.info.bitsPerPixel = 8; h.info.imageSize = 17; }, {}},
    {"ColorsUsed256At8Bits", [](Headers& h) { h.info.bitsPerPixel = 8; h.info.colorsUsed = 256; }, {}},
    {"ColorsUsed257At8Bits", [](Headers& h) { h.info.bitsPerPixel = 8; h.info.colorsUsed = 257; },
     {"colors_used_exceeds_depth"}},
    {"ColorsUsed3At1Bit", [](Headers& h) { h.info.bitsPerPixel = 1; h.info.colorsUsed = 3; },
     {"colors_used_exceeds_depth"}},
    {"ColorsUsed2At0Bits", [](Headers& h) { h.info.bitsPerPixel = 0; h.info.colorsUsed = 2; },
     {"bit_depth_unusual", "colors_used_exceeds_depth"}},
    {"ColorsUsed300At24Bits", [](Headers& h) { h.info.colorsUsed = 300; }, {}},
    {"Important256Of8Bits",
     [](Headers& h) { h.info.bitsPerPixel = 8; h.info.importantColors = 256; }, {}},
    {"Important257Of8Bits",
     [](Headers& h) { h.info.bitsPerPixel = 8; h.info.importantColors = 257; },
     {"important_colors_exceed_used"}},
    {"Important10Of10Used",
     [](Headers& h) { h.info.bitsPerPixel = 8; h.info.colorsUsed = 10; h.info.importantColors = 10; },
     {}},
    {"Important11Of10Used",
     [](Headers& h) { h.info.bitsPerPixel = 8; h.info.colorsUsed = 10; h.info.importantColors = 11; },
     {"important_colors_exceed_used"}},
    {"Important5At24Bits", [](Headers& h) { h.info.importantColors = 5; }, {}},
    {"Important5Of4UsedAt24Bits",
     [](Headers& h) { h.info.colorsUsed = 4; h.info.importantColors = 5; },
     {"important_colors_exceed_used"}},
    {"OffsetInsideInfoHeader", [](Headers& h) { h.file.pixelDataOffset = 53; },
     {"pixel_offset_in_headers"}},
    {"OffsetZero", [](Headers& h) { h.file.pixelDataOffset = 0; }, {"pixel_offset_in_headers"}},
    {"OffsetAtEnd", [](Headers& h) { FileOf(h, 70); h.file.pixelDataOffset = 70; },
     {"pixel_data_beyond_eof"}},
    {"OffsetAtEndWithoutPixels",
     [](Headers& h) { FileOf(h, 70); h.file.pixelDataOffset = 70; h.info.width = 0; },
     {"zero_dimension"}},
    {"OffsetAtEndFromAPipe",
     [](Headers& h) { FileOf(h, 70); h.file.pixelDataOffset = 70; Piped(h); }, {}},
    {"PixelsWhole", [](Headers& h) { FileOf(h, 70); }, {}},
    {"PixelsOneByteShort", [](Headers& h) { FileOf(h, 69); }, {"pixel_data_truncated"}},
    {"PixelsOfRleShort",
     [](Headers& h) { FileOf(h, 1079); h.file.pixelDataOffset = 1078; h.info.compression = 1;
                      h.info.bitsPerPixel = 8; },
     {}},
    {"PaletteWhole", [](Headers& h) { FileOf(h, 1078); h.info.bitsPerPixel = 8; }, {}},
    {"PaletteOneByteShort", [](Headers& h) { FileOf(h, 1077); h.info.bitsPerPixel = 8; },
     {"palette_truncated"}},
    {"PaletteAfterALongHeader",
     [](Headers& h) { FileOf(h, 1161); h.info.bitsPerPixel = 8; h.info.headerSize = 124;
                      h.file.pixelDataOffset = 138; },
     {"palette_truncated"}},
    {"PaletteShortFromAPipe", [](Headers& h) { FileOf(h, 1077); h.info.bitsPerPixel = 8; Piped(h); },
     {}},
    {"SeveralInTheirOrder",
     [](Headers& h) { h.info.width = -3; h.info.compression = 9; h.info.colorPlanes = 0;
                      h.file.reserved1 = 1; },
     {"reserved_fields_set", "planes_not_one", "compression_unknown", "negative_width"}},
};

class Anomalies : public testing::TestWithParam<Case> {};

TEST_P(Anomalies, AreNamedExactlyUnderTheirConditions) {
    Headers headers;
    GetParam().change(headers);
    const qbs::AnomalySet found = qbs::FindAnomalies(headers.file, headers.info,
                                                     headers.lengthKnown ? &headers.length : nullptr);
    EXPECT_EQ(Codes(found), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Anomalies, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Anomalies, EveryCodeIsNamedOnce) {
    std::vector<std::string> codes;
    for (uint32_t i = 0; i < qbs::kAnomalyCount; ++i) {
        codes.push_back(qbs::AnomalyCode(static_cast<qbs::Anomaly>(i)));
    }
    const std::vector<std::string> expected = {
        "reserved_fields_set", "file_size_mismatch", "info_header_size_unknown",
        "info_header_short", "planes_not_one", "bit_depth_unusual", "compression_unknown",
        "compression_depth_mismatch", "rle_top_down", "zero_dimension", "negative_width",
        "dimension_int_min", "size_wraps", "image_size_mismatch", "colors_used_exceeds_depth",
        "important_colors_exceed_used", "pixel_offset_in_headers", "pixel_data_beyond_eof",
        "pixel_data_truncated", "palette_truncated"};
    EXPECT_EQ(codes, expected);
}

}  // namespace

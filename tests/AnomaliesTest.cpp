// The anomaly codes: each condition alone at its boundaries, several together in their order,
// and the size checks skipped where the length of the file cannot be known. Each case's headers
// are written as bytes and read back as their size declares them, as a bitmap's are.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/Anomalies.h"
#include "bitmap/DeclaredHeader.h"

namespace {

using qbs::FileHeader;
using qbs::InfoHeader;

// A 2 x 2 24-bit bitmap whose fields contradict nothing, in a file far longer than it needs.
struct Headers {
    // The defaults agree with each other: 54 is 14 bytes of file header plus 40 of info header,
    // and the stated size of 100000 equals length below. The Clean case expects no code from them,
    // so whatever code another case finds comes from its own change. A default that drew a code
    // would add it to nearly every row of the table.
    FileHeader file{0x4D42, 100000, 0, 0, 54};
    // The fields of the 40-byte layout; a 12-byte header stores width, height, planes and depth
    // in 16 bits each instead.
    InfoHeader info{40, 2, 2, 1, 24, 0, 0, 2835, 2835, 0, 0};
    // Inside a v2 to v5 header, and the 16 bytes after any other header.
    qbs::BitMasks masks{0, 0, 0, 0};
    // Counted from the start of the info header, not of the file: Profile stores 140 for a profile
    // that begins at byte 154, after the 14 bytes of the file header.
    uint32_t profileOffset = 0, profileSize = 0;  // of a v5 header
    // When false, Find passes a null pointer in place of the length, and the checks against the
    // end of the file are expected to stay silent.
    bool lengthKnown = true;
    // Has to equal file.fileSize unless a case wants file_size_mismatch; FileOf changes the two
    // together for that reason.
    uint64_t length = 100000;
    // What was learnt from reading the file beyond its headers. Cases set these facts by hand, so
    // no pixels, payload or profile need to exist. Left at its defaults it adds no code, as Clean
    // shows.
    qbs::ContentFacts content;
};

// Stores the low size bytes of value, lowest first, the byte order of a bitmap: 1000 is 0x3E8 and
// becomes E8 03 00 00 at size 4, or E8 03 at size 2. The vector must already reach at + size,
// since nothing here grows it or checks the index, and size may be 4 at most, or the shift would
// reach the width of the value.
void Put(std::vector<unsigned char>& bytes, std::size_t at, uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Lays the fields out as bytes, decodes those bytes and looks for anomalies in the result, so each
// case covers the decoder as well as the checks. Fields beyond the declared header size are
// written all the same; it is the decoder that must leave them out, which the cases with sizes 16
// and 52 rely on.
qbs::AnomalySet Find(const Headers& h) {
    const InfoHeader& info = h.info;
    // Starts as zeros, so a field not written below reads as 0. The writes reach byte 119, the end
    // of the profile size, and the buffer has to be at least that long.
    std::vector<unsigned char> header(qbs::kLongestInfoHeader);
    // Stands for the bytes that come right after the info header in a file, where a 40-byte header
    // keeps its bit field masks.
    std::vector<unsigned char> following(qbs::kFollowingMaskBytes);
    // The size takes 4 bytes in both layouts; only the fields after it differ in width and place.
    Put(header, 0, info.headerSize, 4);
    // The short layout ends at byte 12. Compression, image size, resolutions, colour counts and
    // masks have no place in it, so whatever a case sets there never reaches the decoder.
    if (info.headerSize == 12) {
        // Only the low 16 bits are kept. A width of 0xFFFF becomes FF FF, which
        // CoreWidthIsUnsigned expects to be read as 65535 and not as -1, since -1 would bring
        // negative_width.
        Put(header, 4, static_cast<uint32_t>(info.width), 2);
        Put(header, 6, static_cast<uint32_t>(info.height), 2);
        Put(header, 8, info.colorPlanes, 2);
        Put(header, 10, info.bitsPerPixel, 2);
    } else {
        // Signed fields keep their bit pattern through the cast, so a height of -2 is stored as
        // 0xFFFFFFFE. Planes and depth are 16 bits each and share the third word, planes in the
        // low half: 1 plane at 24 bits gives 0x00180001, stored as 01 00 18 00.
        const uint32_t fields[] = {static_cast<uint32_t>(info.width),
                                   static_cast<uint32_t>(info.height),
                                   info.colorPlanes | uint32_t{info.bitsPerPixel} << 16,
                                   info.compression, info.imageSize,
                                   static_cast<uint32_t>(info.horizontalResolution),
                                   static_cast<uint32_t>(info.verticalResolution),
                                   info.colorsUsed, info.importantColors};
        // Nine words of 4 bytes from offset 4 fill the header up to byte 40, where the masks
        // begin.
        for (std::size_t i = 0; i < 9; ++i) Put(header, 4 + 4 * i, fields[i], 4);
        // The same masks go to both places they can be read from: bytes 40 to 55 of the header
        // itself, and the bytes following it. Which copy counts depends on the declared size and
        // compression, and that choice is the decoder's.
        const uint32_t masks[] = {h.masks.red, h.masks.green, h.masks.blue, h.masks.alpha};
        for (std::size_t i = 0; i < 4; ++i) {
            Put(header, 40 + 4 * i, masks[i], 4);
            Put(following, 4 * i, masks[i], 4);
        }
        // These two offsets lie inside a 124-byte header only. For a shorter declared size they
        // are past its end, and the values should have no effect.
        Put(header, 112, h.profileOffset, 4);
        Put(header, 116, h.profileSize, 4);
    }
    // One pointer serves both the decoding and the checks, so the two agree on whether the length
    // is known. It points into h, which outlives both calls.
    const uint64_t* length = h.lengthKnown ? &h.length : nullptr;
    // The declared header has to come from the bytes, not from h.info: a 16-byte header whose
    // h.info.compression is 1 must be judged without that 1.
    const qbs::DeclaredHeader declared = qbs::DecodeDeclaredHeader(
        {header.data(), header.size(), following.data(), following.size()}, h.file, length);
    return qbs::FindAnomalies(h.file, declared, length, h.content);
}

// One row of the table. A change without captures converts to the plain function pointer, so it
// can act only on the Headers it is given.
struct Case {
    const char* name;
    void (*change)(Headers&);
    // The complete list of codes, in the order of the enumeration, because that is how Codes
    // returns them. An empty list means that no code at all may be found.
    std::vector<std::string> expected;
};

// GoogleTest finds this by the type of its argument and prints the name for a failing case;
// without it the parameter would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Turns a set into names by asking for each anomaly in turn. The result follows the enumeration's
// order and not the order in which the conditions were met, so it can be compared with a fixed
// list.
std::vector<std::string> Codes(qbs::AnomalySet set) {
    std::vector<std::string> codes;
    for (uint32_t i = 0; i < qbs::kAnomalyCount; ++i) {
        // The cast needs the enumerators to run from 0 without gaps up to kAnomalyCount; a gap
        // would ask for the name of a value that is no anomaly.
        const auto anomaly = static_cast<qbs::Anomaly>(i);
        if (qbs::Contains(set, anomaly)) codes.push_back(qbs::AnomalyCode(anomaly));
    }
    return codes;
}

// A file of exactly this many bytes, as it states.
void FileOf(Headers& h, uint64_t length) {
    h.length = length;
    // The header's field has 32 bits, so only lengths below 2^32 are stated exactly. The table's
    // lengths stay far below that.
    h.file.fileSize = static_cast<uint32_t>(length);
}

// Read from a pipe: no length to compare with.
void Piped(Headers& h) { h.lengthKnown = false; }

// Bit fields after a 40-byte header, the pixels right after their 12 (or 16) bytes.
void BitFields(Headers& h, uint16_t bits, uint32_t compression = 3) {
    // The default of 3 has three masks after the header, and 6 adds a fourth for alpha. The depth
    // is not checked here: cases may pass one and then overwrite it to get a mismatch.
    h.info.compression = compression;
    h.info.bitsPerPixel = bits;
    // 14 + 40 + 12 is 66, and 14 + 40 + 16 is 70. With the default of 54 the pixels would start
    // inside the masks and each such case would also report pixel_offset_in_headers.
    h.file.pixelDataOffset = compression == 3 ? 66 : 70;
    // At 16 bits these are runs of 5, 6 and 5 bits that share none and fill the depth; otherwise
    // three runs of 8. Each is contiguous, so a mask code appears only once a case spoils one of
    // them. Alpha stays 0, which is not an error even with compression 6.
    h.masks = bits == 16 ? qbs::BitMasks{0xF800, 0x07E0, 0x001F, 0}
                         : qbs::BitMasks{0xFF0000, 0xFF00, 0xFF, 0};
}

// An OS/2 header of 64 bytes, the pixels right after it.
void Os2(Headers& h, uint16_t bits, uint32_t compression) {
    h.info.headerSize = 64;
    // 14 + 64, the first byte after the headers.
    h.file.pixelDataOffset = 78;
    h.info.bitsPerPixel = bits;
    // The same numbers mean other things under this header size: 3 fits 1 bit and 4 fits 24 bits
    // here, while under a 40-byte header 3 stands for bit fields and 5, unknown here, for an
    // embedded PNG.
    h.info.compression = compression;
}

// A v5 header whose profile starts right after it and ends where the file does, plus extra.
void Profile(Headers& h, uint64_t extra) {
    h.info.headerSize = 124;
    // 14 + 124. The 16 bytes of pixels then run from 138 to 154, where the profile begins.
    h.file.pixelDataOffset = 138;
    h.profileOffset = 124 + 16;  // past the 16 pixel bytes
    h.profileSize = 1000;
    // An extra of 0 gives a file of 1154 bytes, exactly the profile's end. An extra of 1 makes the
    // file 1153 bytes long, so the profile ends one byte past it. FileOf also updates the stated
    // size, leaving the profile as the only thing out of place.
    FileOf(h, 14 + 124 + 16 + 1000 - extra);
}

// Each row starts from the default Headers, and its sizes follow from them. A row of 2 pixels at
// 24 bits takes 6 bytes, padded to 8, so two rows are 16 bytes and the shortest whole file is 54 +
// 16 = 70. At 8 bits the palette has 256 entries of 4 bytes and ends at 54 + 1024 = 1078. Most
// limits come in pairs, one row at the last accepted value and one just beyond it. A row that
// changes a header size usually has to move the pixel offset too, or it reports that as well.
const Case kCases[] = {
    {"Clean", [](Headers&) {}, {}},
    {"ReservedField1", [](Headers& h) { h.file.reserved1 = 1; }, {"reserved_fields_set"}},
    {"ReservedField2", [](Headers& h) { h.file.reserved2 = 0xFFFF; }, {"reserved_fields_set"}},
    {"FileSizeOneShort", [](Headers& h) { h.file.fileSize = 99999; }, {"file_size_mismatch"}},
    {"FileSizeOneShortFromAPipe", [](Headers& h) { h.file.fileSize = 99999; Piped(h); }, {}},
    // A bitmap inside an OS/2 array: its file header's size is that of its headers.
    {"FileSizeOfAnArraysBitmap",
     [](Headers& h) { h.file.fileSize = 26; h.content.sizeOfHeaders = true; }, {}},
    // Known sizes below 40 are whole headers of their own versions.
    {"HeaderSize12", [](Headers& h) { h.info.headerSize = 12; }, {}},
    {"HeaderSize16", [](Headers& h) { h.info.headerSize = 16; }, {}},
    {"HeaderSize36", [](Headers& h) { h.info.headerSize = 36; }, {}},
    {"HeaderSize14", [](Headers& h) { h.info.headerSize = 14; },
     {"info_header_size_unknown", "info_header_short"}},
    {"HeaderSize39", [](Headers& h) { h.info.headerSize = 39; },
     {"info_header_size_unknown", "info_header_short"}},
    {"HeaderSize68", [](Headers& h) { h.info.headerSize = 68; h.file.pixelDataOffset = 82; },
     {"info_header_size_unknown"}},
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
    {"Depth64", [](Headers& h) { h.info.bitsPerPixel = 64; }, {}},
    {"Compression7", [](Headers& h) { h.info.compression = 7; }, {"compression_unknown"}},
    // Alpha bit fields at 24 bits; 16 bytes of (zero) masks follow the header, into the pixels.
    {"Compression6At24Bits", [](Headers& h) { h.info.compression = 6; },
     {"compression_depth_mismatch", "pixel_offset_in_headers", "bitfields_zero_mask"}},
    {"AlphaBitFieldsAt32Bits", [](Headers& h) { BitFields(h, 32, 6); h.masks.alpha = 0xFF000000; },
     {}},
    {"AlphaBitFieldsAt16Bits",
     [](Headers& h) { BitFields(h, 16, 6); h.masks = {0x0F00, 0x00F0, 0x000F, 0xF000}; }, {}},
    {"CompressionMax", [](Headers& h) { h.info.compression = 0xFFFFFFFF; }, {"compression_unknown"}},
    {"Rle8At8Bits", [](Headers& h) { h.info.compression = 1; h.info.bitsPerPixel = 8; }, {}},
    {"Rle8At24Bits", [](Headers& h) { h.info.compression = 1; }, {"compression_depth_mismatch"}},
    {"Rle4At4Bits", [](Headers& h) { h.info.compression = 2; h.info.bitsPerPixel = 4; }, {}},
    {"Rle4At8Bits", [](Headers& h) { h.info.compression = 2; h.info.bitsPerPixel = 8; },
     {"compression_depth_mismatch"}},
    {"BitFieldsAt16Bits", [](Headers& h) { BitFields(h, 16); }, {}},
    {"BitFieldsAt32Bits", [](Headers& h) { BitFields(h, 32); }, {}},
    {"BitFieldsAt24Bits", [](Headers& h) { BitFields(h, 32); h.info.bitsPerPixel = 24; },
     {"compression_depth_mismatch"}},
    // The masks end the headers: pixels inside them overlap.
    {"BitFieldsPixelsInMasks", [](Headers& h) { BitFields(h, 16); h.file.pixelDataOffset = 65; },
     {"pixel_offset_in_headers"}},
    {"Rle8TopDown",
     [](Headers& h) { h.info.compression = 1; h.info.bitsPerPixel = 8; h.info.height = -2; },
     {"rle_top_down"}},
    {"Rle4TopDown",
     [](Headers& h) { h.info.compression = 2; h.info.bitsPerPixel = 4; h.info.height = -2; },
     {"rle_top_down"}},
    // Top-down is a negative height; a height of 0 is no order of rows at all.
    {"Rle8HeightMinus1",
     [](Headers& h) { h.info.compression = 1; h.info.bitsPerPixel = 8; h.info.height = -1; },
     {"rle_top_down"}},
    {"Rle8Height0",
     [](Headers& h) { h.info.compression = 1; h.info.bitsPerPixel = 8; h.info.height = 0; },
     {"zero_dimension"}},
    {"Rle4Height0",
     [](Headers& h) { h.info.compression = 2; h.info.bitsPerPixel = 4; h.info.height = 0; },
     {"zero_dimension"}},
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
    {"ImageSizeOfBitFields", [](Headers& h) { BitFields(h, 32); h.info.imageSize = 17; },
     {"image_size_mismatch"}},
    {"ImageSizeOfAlphaBitFields", [](Headers& h) { BitFields(h, 32, 6); h.info.imageSize = 17; },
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
                      // One byte of data follows the palette, which ends at 1078. Uncompressed, 2
                      // x 2 at 8 bits would need 8 bytes and be truncated; the length of
                      // run-length data is not known from the dimensions, so nothing is expected.
                      h.info.bitsPerPixel = 8; },
     {}},
    {"PaletteWhole", [](Headers& h) { FileOf(h, 1078); h.info.bitsPerPixel = 8; }, {}},
    {"PaletteOneByteShort", [](Headers& h) { FileOf(h, 1077); h.info.bitsPerPixel = 8; },
     {"palette_truncated"}},
    {"PaletteAfterALongHeader",
     [](Headers& h) { FileOf(h, 1161); h.info.bitsPerPixel = 8; h.info.headerSize = 124;
                      // The palette follows the header at 138 and would end at 138 + 1024 = 1162,
                      // one byte past this file. Measured from a 40-byte header it would end at
                      // 1078 and seem whole.
                      h.file.pixelDataOffset = 138; },
     {"palette_truncated"}},
    {"PaletteShortFromAPipe", [](Headers& h) { FileOf(h, 1077); h.info.bitsPerPixel = 8; Piped(h); },
     {}},
    // The version's own fields: 16-bit core fields, OS/2 codes, fields the version lacks.
    {"CoreWidthIsUnsigned",
     [](Headers& h) { h.info.headerSize = 12; h.info.width = 0xFFFF; Piped(h); }, {}},
    {"Os2Compression3At1Bit", [](Headers& h) { Os2(h, 1, 3); }, {}},
    {"Os2Compression3At8Bits", [](Headers& h) { Os2(h, 8, 3); }, {"compression_depth_mismatch"}},
    {"Os2Compression4At24Bits", [](Headers& h) { Os2(h, 24, 4); }, {}},
    {"Os2Compression4At8Bits", [](Headers& h) { Os2(h, 8, 4); }, {"compression_depth_mismatch"}},
    {"Os2Compression5", [](Headers& h) { Os2(h, 24, 5); }, {"compression_unknown"}},
    {"Os2Rle24TopDown", [](Headers& h) { Os2(h, 24, 4); h.info.height = -2; }, {"rle_top_down"}},
    {"Os2Depth0Compression4", [](Headers& h) { Os2(h, 0, 4); },
     {"bit_depth_unusual", "compression_depth_mismatch"}},
    {"Os2ImageSizeOfHuffman", [](Headers& h) { Os2(h, 1, 3); h.info.imageSize = 17; }, {}},
    {"Os2ImageSizeUncompressed", [](Headers& h) { Os2(h, 24, 0); h.info.imageSize = 17; },
     {"image_size_mismatch"}},
    // A 16-byte header stops before compression: the stored 1 is not part of it.
    {"Os2Size16StopsBeforeCompression",
     [](Headers& h) { h.info.headerSize = 16; h.info.compression = 1; h.info.height = -2; }, {}},
    // A v4 header's masks are its own, even for bit fields, and leave the pixels where they were.
    {"V4BitFields",
     [](Headers& h) { BitFields(h, 16); h.info.headerSize = 108; h.file.pixelDataOffset = 122; },
     {}},
    {"V2HasNoAlphaField",
     [](Headers& h) { BitFields(h, 16, 6); h.info.headerSize = 52; h.file.pixelDataOffset = 66;
                      // The same bits as the blue mask, so reading it would bring
                      // bitfields_overlap. A 52-byte header ends just before byte 52, where alpha
                      // is stored, and the mask must count as absent.
                      h.masks.alpha = 0x001F; },
     {}},
    {"V3AlphaOverlaps",
     [](Headers& h) { BitFields(h, 16, 6); h.info.headerSize = 56; h.file.pixelDataOffset = 70;
                      // Again the blue mask's bits, but a 56-byte header includes bytes 52 to 55,
                      // so this time the alpha mask is read and clashes.
                      h.masks.alpha = 0x001F; },
     {"bitfields_overlap"}},
    // Uncompressed 16 and 32 bits use the default masks whatever the header stores.
    {"UncompressedIgnoresStoredMasks",
     [](Headers& h) { h.info.bitsPerPixel = 16; h.info.headerSize = 56;
                      // 14 + 56. The masks stored in this header are all 0, and using them would
                      // bring bitfields_zero_mask.
                      h.file.pixelDataOffset = 70; },
     {}},
    // Palettes: 3-byte core entries, after the header and any masks.
    {"CorePaletteWhole",
     [](Headers& h) { h.info.headerSize = 12; h.info.bitsPerPixel = 8; FileOf(h, 26 + 768); }, {}},
    {"CorePaletteOneByteShort",
     [](Headers& h) { h.info.headerSize = 12; h.info.bitsPerPixel = 8; FileOf(h, 26 + 767); },
     {"palette_truncated"}},
    // No pixels, so that only the palette can be cut short.
    {"PaletteOfColorsUsedWhole",
     [](Headers& h) { h.info.bitsPerPixel = 8; h.info.colorsUsed = 2; h.info.width = 0;
                      // Two colours used make a palette of 2 x 4 = 8 bytes instead of the 1024
                      // that the depth alone would give.
                      FileOf(h, 54 + 8); },
     {"zero_dimension"}},
    {"PaletteOfColorsUsedOneByteShort",
     [](Headers& h) { h.info.bitsPerPixel = 8; h.info.colorsUsed = 2; h.info.width = 0;
                      // The second entry keeps 3 of its 4 bytes. With the default width the pixels
                      // would also need 8 bytes from offset 54 and be reported as truncated.
                      FileOf(h, 54 + 7); },
     {"zero_dimension", "palette_truncated"}},
    // Resolutions: at most a million pixels per metre, never negative.
    {"ResolutionAMillion",
     [](Headers& h) { h.info.horizontalResolution = 1000000; h.info.verticalResolution = 1000000; },
     {}},
    {"HorizontalResolutionAMillionAndOne",
     [](Headers& h) { h.info.horizontalResolution = 1000001; }, {"resolution_implausible"}},
    {"VerticalResolutionAMillionAndOne", [](Headers& h) { h.info.verticalResolution = 1000001; },
     {"resolution_implausible"}},
    {"ResolutionZero",
     [](Headers& h) { h.info.horizontalResolution = 0; h.info.verticalResolution = 0; }, {}},
    {"ResolutionMinusOne", [](Headers& h) { h.info.verticalResolution = -1; },
     {"resolution_implausible"}},
    {"ResolutionIntMin", [](Headers& h) { h.info.horizontalResolution = INT32_MIN; },
     {"resolution_implausible"}},
    // Masks.
    {"RedMaskZero", [](Headers& h) { BitFields(h, 16); h.masks.red = 0; }, {"bitfields_zero_mask"}},
    {"BlueMaskZero", [](Headers& h) { BitFields(h, 16); h.masks.blue = 0; },
     {"bitfields_zero_mask"}},
    {"AlphaMaskZeroIsOpaque", [](Headers& h) { BitFields(h, 32, 6); }, {}},
    {"MasksShareABit", [](Headers& h) { BitFields(h, 16); h.masks.red = 0xFC00; },
     {"bitfields_overlap"}},
    {"AlphaSharesABit", [](Headers& h) { BitFields(h, 32, 6); h.masks.alpha = 0x01000001; },
     {"bitfields_overlap", "bitfields_not_contiguous"}},
    {"MaskWithAGap", [](Headers& h) { BitFields(h, 16); h.masks.red = 0xE800; },
     {"bitfields_not_contiguous"}},
    {"MaskOfTheTopBit", [](Headers& h) { BitFields(h, 32); h.masks.red = 0x80000000; }, {}},
    {"MaskOfAllBits",
     [](Headers& h) { BitFields(h, 32); h.masks = {0xFFFFFFFF, 0, 0, 0}; },
     {"bitfields_zero_mask"}},
    {"MaskAtBit15Of16", [](Headers& h) { BitFields(h, 16); h.masks.red = 0x8000; }, {}},
    {"MaskAtBit16Of16", [](Headers& h) { BitFields(h, 16); h.masks.red = 0x1F0000; },
     {"bitfields_beyond_depth"}},
    {"AlphaBeyond16Bits",
     [](Headers& h) { BitFields(h, 16, 6); h.masks.alpha = 0x10000; }, {"bitfields_beyond_depth"}},
    // Embedded payloads: the signature as read.
    {"JpegWithItsSignature",
     [](Headers& h) { h.info.compression = 4; h.content.payloadChecked = true;
                      // Found counts only together with checked. The next case sets checked alone,
                      // which means that the bytes were read and did not match.
                      h.content.payloadSignatureFound = true; },
     {}},
    {"JpegWithoutItsSignature",
     [](Headers& h) { h.info.compression = 4; h.content.payloadChecked = true; },
     {"embedded_payload_mismatch"}},
    {"PngWithoutItsSignature",
     [](Headers& h) { h.info.compression = 5; h.content.payloadChecked = true; },
     {"embedded_payload_mismatch"}},
    {"PayloadNotLookedAt", [](Headers& h) { h.info.compression = 5; }, {}},
    // A v5 profile ends inside the file, or at its very end.
    {"ProfileEndsAtTheEnd", [](Headers& h) { Profile(h, 0); }, {}},
    {"ProfileEndsOnePast", [](Headers& h) { Profile(h, 1); }, {"profile_outside_file"}},
    {"ProfileOnePastFromAPipe", [](Headers& h) { Profile(h, 1); Piped(h); }, {}},
    {"NoProfile", [](Headers& h) { Profile(h, 1); h.profileSize = 0; }, {}},
    {"ProfileOffsetMax",
     [](Headers& h) { Profile(h, 0); h.profileOffset = 0xFFFFFFFF; }, {"profile_outside_file"}},
    // An embedded profile's head as read: the ICC signature and the size its header states.
    {"IccProfileOfItsSize",
     [](Headers& h) { Profile(h, 0); h.content.profileChecked = true;
                      // 1000 is the size that Profile puts in the bitmap's header, so the two
                      // statements of the size agree.
                      h.content.profileSignatureFound = true; h.content.profileStatedSize = 1000; },
     {}},
    {"ProfileWithoutTheIccSignature",
     [](Headers& h) { Profile(h, 0); h.content.profileChecked = true;
                      // The size agrees, which leaves the missing signature as the only fault.
                      h.content.profileStatedSize = 1000; },
     {"profile_not_icc"}},
    {"IccProfileOfAnotherSize",
     [](Headers& h) { Profile(h, 0); h.content.profileChecked = true;
                      // One less than the header's 1000. The signature is found, so the difference
                      // in size is reported alone.
                      h.content.profileSignatureFound = true; h.content.profileStatedSize = 999; },
     {"profile_size_mismatch"}},
    {"ProfileNotLookedAt", [](Headers& h) { Profile(h, 0); h.content.profileStatedSize = 999; },
     {}},
    // What the decoder met; nothing when the pixels were not decoded.
    {"DecoderFaults",
     [](Headers& h) { h.content.decoded = true; h.content.paletteIndexOutOfRange = true;
                      // The compression is still 0 here, yet the run-length codes are expected:
                      // they follow from what the decoder noted, not from the header.
                      h.content.rleRunPastRow = true; h.content.rlePastLastRow = true;
                      h.content.rleStreamTruncated = true; h.content.rlePixelsUnset = true; },
     {"palette_index_out_of_range", "rle_run_past_row", "rle_past_last_row",
      "rle_stream_truncated", "rle_pixels_unset"}},
    {"DecoderFaultsNotDecoded",
     [](Headers& h) { h.content.paletteIndexOutOfRange = true; h.content.rlePixelsUnset = true;
                      // Since decoded stays false, even this flag is not reported.
                      h.content.pixelsNotDecoded = true; },
     {}},
    {"PixelsLeftByTheDecoder",
     [](Headers& h) { h.content.decoded = true; h.content.pixelsNotDecoded = true; },
     {"pixels_not_decoded"}},
    {"SeveralInTheirOrder",
     [](Headers& h) { h.info.width = -3; h.info.compression = 9; h.info.colorPlanes = 0;
                      // The fields are set in nearly the reverse of the order expected below.
                      // Compression 9 brings only compression_unknown: a code without a meaning
                      // has no depth to disagree with.
                      h.file.reserved1 = 1; },
     {"reserved_fields_set", "planes_not_one", "compression_unknown", "negative_width"}},
};

// The table's cases run in a suite called Table/Anomalies, apart from the plain tests below that
// use the name Anomalies without this fixture.
class Anomalies : public testing::TestWithParam<Case> {};

TEST_P(Anomalies, AreNamedExactlyUnderTheirConditions) {
    // Built anew for each case, so no change carries over to the next.
    Headers headers;
    GetParam().change(headers);
    // Compares the whole list, so a surplus code fails the case just as a missing one does.
    EXPECT_EQ(Codes(Find(headers)), GetParam().expected);
}

// The case's name becomes the end of the test's name and can be used in a filter. GoogleTest
// requires these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Anomalies, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Fixes both the spelling and the position of each code. A new, renamed or moved anomaly fails
// here first, and a move can also change the order that the table's rows expect.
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
        "pixel_data_truncated", "palette_truncated", "resolution_implausible",
        "bitfields_zero_mask", "bitfields_overlap", "bitfields_not_contiguous",
        "bitfields_beyond_depth", "embedded_payload_mismatch", "profile_outside_file",
        "profile_not_icc", "profile_size_mismatch", "palette_index_out_of_range",
        "rle_run_past_row", "rle_past_last_row", "rle_stream_truncated", "rle_pixels_unset",
        "pixels_not_decoded"};
    EXPECT_EQ(codes, expected);
}

// Pins the severity of each code: those listed are warnings, and the loop rules out kOk for the
// others. A code that changes sides in either direction alters the list found and fails.
TEST(Anomalies, WarningsAreTheContradictionsDecodersIgnore) {
    const std::vector<std::string> warnings = {
        "reserved_fields_set", "file_size_mismatch", "zero_dimension", "image_size_mismatch",
        "important_colors_exceed_used", "resolution_implausible", "bitfields_not_contiguous",
        "profile_size_mismatch", "rle_pixels_unset", "pixels_not_decoded"};
    std::vector<std::string> found;
    for (uint32_t i = 0; i < qbs::kAnomalyCount; ++i) {
        const auto anomaly = static_cast<qbs::Anomaly>(i);
        const qbs::Severity severity = qbs::AnomalySeverity(anomaly);
        // The code's name is added to the message because the severities alone would not tell
        // which anomaly failed.
        EXPECT_NE(severity, qbs::Severity::kOk) << qbs::AnomalyCode(anomaly);
        if (severity == qbs::Severity::kWarning) found.push_back(qbs::AnomalyCode(anomaly));
    }
    EXPECT_EQ(found, warnings);
}

// Pairs a warning with an error placed before it and with one placed after it, so neither the
// first nor the last code of a set can be what decides.
TEST(Anomalies, TheWorstCodeGivesTheSeverity) {
    const auto bit = qbs::SetOf;
    // The empty set is the only way to kOk, as no single anomaly has that severity.
    EXPECT_EQ(qbs::WorstSeverity(0), qbs::Severity::kOk);
    EXPECT_EQ(qbs::WorstSeverity(bit(qbs::Anomaly::kReservedFieldsSet) |
                                 bit(qbs::Anomaly::kRlePixelsUnset)),
              qbs::Severity::kWarning);
    // The warning stands after the error in the enumeration; taking the last code found would give
    // kWarning.
    EXPECT_EQ(qbs::WorstSeverity(bit(qbs::Anomaly::kRlePixelsUnset) |
                                 bit(qbs::Anomaly::kRleStreamTruncated)),
              qbs::Severity::kError);
    // Here the warning comes first, so stopping at the first code found would give kWarning.
    EXPECT_EQ(qbs::WorstSeverity(bit(qbs::Anomaly::kReservedFieldsSet) |
                                 bit(qbs::Anomaly::kPaletteTruncated)),
              qbs::Severity::kError);
}

}  // namespace

// The two leading records of a bitmap file and the quantities derived from them.
//
// Every derived value is 32-bit arithmetic that wraps modulo 2^32, done on uint32_t so that no
// step is undefined behaviour; a signed view is taken only where the format asks for one.
#ifndef QBS_BITMAP_HEADERS_H
#define QBS_BITMAP_HEADERS_H

#include <cstddef>
#include <cstdint>

namespace qbs {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr uint16_t kBitmapMagic = 0x4D42;  // "BM" read little-endian

struct FileHeader {
    uint16_t magic;
    uint32_t fileSize;
    uint16_t reserved1;
    uint16_t reserved2;
    uint32_t pixelDataOffset;
};

struct InfoHeader {
    uint32_t headerSize;
    int32_t width;
    int32_t height;
    uint16_t colorPlanes;
    uint16_t bitsPerPixel;
    uint32_t compression;
    uint32_t imageSize;
    int32_t horizontalResolution;
    int32_t verticalResolution;
    uint32_t colorsUsed;
    uint32_t importantColors;
};

// The 32-bit fields of the file header sit at offsets 2 and 10, so the record is decoded byte by
// byte rather than overlaid on an aligned struct.
FileHeader DecodeFileHeader(const unsigned char bytes[kFileHeaderBytes]);
InfoHeader DecodeInfoHeader(const unsigned char bytes[kInfoHeaderBytes]);

constexpr uint32_t kPaletteEntryBytes = 4;  // blue, green, red, reserved

// Header arithmetic is 32-bit and wraps modulo 2^32 by design: a crafted header must give the same
// figures on every platform, never a trap or an undefined result. These helpers mark each place
// where a wrap is intended. The operands go through uint64_t so that no promotion to a wider
// signed int can overflow, whatever int's width.
constexpr uint32_t WrappingAdd(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(uint64_t{a} + b);
}
constexpr uint32_t WrappingSubtract(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(uint64_t{a} - b);
}
constexpr uint32_t WrappingMultiply(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(uint64_t{a} * b);
}

// The two's-complement reading of a 32-bit pattern. A plain cast of a value of 2^31 or more is
// implementation-defined before C++20; this is defined everywhere.
constexpr int32_t AsSigned32(uint32_t bits) {
    return bits < 0x80000000u ? static_cast<int32_t>(bits) : -static_cast<int32_t>(~bits) - 1;
}

// Two's-complement negation done unsigned: INT32_MIN keeps its bit pattern (2^31).
inline uint32_t AbsoluteValue(int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    return value < 0 ? WrappingSubtract(0, bits) : bits;
}

inline uint32_t AbsoluteWidth(const InfoHeader& info) { return AbsoluteValue(info.width); }
inline uint32_t AbsoluteHeight(const InfoHeader& info) { return AbsoluteValue(info.height); }

inline uint32_t TotalPixels(const InfoHeader& info) {
    return WrappingMultiply(AbsoluteWidth(info), AbsoluteHeight(info));
}

inline uint32_t BytesPerPixel(const InfoHeader& info) {
    return (static_cast<uint32_t>(info.bitsPerPixel) + 7u) / 8u;
}

inline bool HasPalette(const InfoHeader& info) { return info.bitsPerPixel <= 8; }

// Colors used as stored, or the full count for the depth. Deeper images have no palette; they get
// 0 here so that the shift is never wider than the type.
inline uint32_t PaletteEntryCount(const InfoHeader& info) {
    if (!HasPalette(info)) return 0;
    return info.colorsUsed != 0 ? info.colorsUsed : 1u << info.bitsPerPixel;
}

// The palette's size as the report shows it: the 32-bit product, which wraps from 2^30 entries on.
inline uint32_t PaletteBytes(const InfoHeader& info) {
    return WrappingMultiply(PaletteEntryCount(info), kPaletteEntryBytes);
}

// The color table follows an info header of its stored length, not the 40 bytes that are read.
inline uint32_t PaletteOffset(const InfoHeader& info) {
    return WrappingAdd(static_cast<uint32_t>(kFileHeaderBytes), info.headerSize);
}

// What the file header leaves for the pixel data; wraps when the offset exceeds the file size.
inline uint32_t PixelDataBytes(const FileHeader& file) {
    return WrappingSubtract(file.fileSize, file.pixelDataOffset);
}

// The bytes of a stored row as a decoder reads them: its bits rounded up to whole 32-bit words,
// exact in 64 bits for any width and depth (RowSize below is the report's 32-bit figure).
constexpr uint64_t RowStride(uint64_t width, uint32_t bitsPerPixel) {
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// The padded row length. The sum is taken as signed before the division, so a sum of 2^31 or more
// reads as negative and truncates toward zero, as the format's reference arithmetic does.
inline uint32_t RowSize(const InfoHeader& info) {
    const uint32_t sum = WrappingAdd(WrappingMultiply(AbsoluteWidth(info), info.bitsPerPixel), 31u);
    const int32_t words = AsSigned32(sum) / 32;
    return WrappingMultiply(static_cast<uint32_t>(words), 4u);
}

}  // namespace qbs

#endif

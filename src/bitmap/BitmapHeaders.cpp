/*
 * Decodes the two leading records of a bitmap by assembling each field from single bytes, so the
 * result depends neither on the host's byte order nor on its alignment rules. Nothing is judged
 * here: magic, sizes and counts come out as stored.
 */
#include "bitmap/BitmapHeaders.h"

namespace qbs {
namespace {

uint16_t ReadU16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const unsigned char* p) {
    // Each byte is widened before its shift, because a byte of 0x80 or more moved up 24 bits as a
    // 32-bit int would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t ReadI32(const unsigned char* p) { return AsSigned32(ReadU32(p)); }

}  // namespace

FileHeader DecodeFileHeader(const unsigned char bytes[kFileHeaderBytes]) {
    FileHeader header{};
    header.magic = ReadU16(bytes + 0);
    header.fileSize = ReadU32(bytes + 2);
    header.reserved1 = ReadU16(bytes + 6);
    header.reserved2 = ReadU16(bytes + 8);
    header.pixelDataOffset = ReadU32(bytes + 10);
    return header;
}

InfoHeader DecodeInfoHeader(const unsigned char bytes[kInfoHeaderBytes]) {
    // The array bound in the parameter is not enforced by the language, so the caller must supply
    // all 40 bytes.
    InfoHeader header{};
    header.headerSize = ReadU32(bytes + 0);
    header.width = ReadI32(bytes + 4);
    header.height = ReadI32(bytes + 8);
    header.colorPlanes = ReadU16(bytes + 12);
    header.bitsPerPixel = ReadU16(bytes + 14);
    header.compression = ReadU32(bytes + 16);
    header.imageSize = ReadU32(bytes + 20);
    header.horizontalResolution = ReadI32(bytes + 24);
    header.verticalResolution = ReadI32(bytes + 28);
    header.colorsUsed = ReadU32(bytes + 32);
    header.importantColors = ReadU32(bytes + 36);
    return header;
}

}  // namespace qbs

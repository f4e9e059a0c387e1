// Builds small bitmap files in memory from a short recipe.
#ifndef QBS_TEST_SUPPORT_BITMAP_BUILDER_H
#define QBS_TEST_SUPPORT_BITMAP_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace qbs_test {

struct Bitmap {
    // File header; fileSize and pixelDataOffset are filled in by Bytes() unless set explicitly.
    uint16_t magic = 0x4D42;
    int64_t fileSize = -1;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    int64_t pixelDataOffset = -1;
    // Info header.
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t colorPlanes = 1;
    uint16_t bitsPerPixel = 24;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t horizontalResolution = 2835;
    int32_t verticalResolution = 2835;
    uint32_t colorsUsed = 0;
    uint32_t importantColors = 0;
    // What follows the 54 header bytes: the palette (4 bytes an entry) and then the pixel bytes.
    std::vector<uint8_t> palette;
    std::vector<uint8_t> pixels;

    // Appends a palette entry stored blue first.
    Bitmap& AddPaletteEntry(uint8_t red, uint8_t green, uint8_t blue);
    // Appends one pixel of 3 or 4 bytes, stored blue first (the fourth byte is given as extra).
    Bitmap& AddPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t extra = 0);

    std::vector<uint8_t> Bytes() const;
};

// A 24- or 32-bit bitmap of width x height pixels of one color, rows padded to 4 bytes.
Bitmap SolidBitmap(int32_t width, int32_t height, uint16_t bitsPerPixel, uint8_t red,
                   uint8_t green, uint8_t blue);
// A bitmap of width x height pixels of noise, the same for the same arguments, rows and padding
// too; at 8 bits or fewer with a full palette of noise.
Bitmap NoiseBitmap(int32_t width, int32_t height, uint16_t bitsPerPixel);

}  // namespace qbs_test

#endif

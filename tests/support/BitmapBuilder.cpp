/*
 * Turns a Bitmap recipe into the bytes of a file, low byte first, and makes recipes of one color
 * or of noise. Bytes writes the header fields as they stand and checks none against the others, so
 * a test can declare a size, depth or offset that the palette and pixels do not match. SolidBitmap
 * and NoiseBitmap set the fields they need, padding included, and leave the rest at their
 * defaults.
 */
#include "BitmapBuilder.h"

namespace qbs_test {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

Bitmap& Bitmap::AddPaletteEntry(uint8_t red, uint8_t green, uint8_t blue) {
    palette.insert(palette.end(), {blue, green, red, 0});
    return *this;
}

Bitmap& Bitmap::AddPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t extra) {
    pixels.insert(pixels.end(), {blue, green, red});
    // bitsPerPixel must be set before pixels are added, or the fourth byte is left out. Row
    // padding is up to the caller.
    if (bitsPerPixel == 32) pixels.push_back(extra);
    return *this;
}

std::vector<uint8_t> Bitmap::Bytes() const {
    // Only a negative value asks for the computed one; 0 is written as given. A full 8-bit palette
    // gives 54 + 256 * 4 = 1078.
    const uint32_t offset = pixelDataOffset >= 0
                                ? static_cast<uint32_t>(pixelDataOffset)
                                : static_cast<uint32_t>(54 + palette.size());
    const uint32_t size = fileSize >= 0
                              ? static_cast<uint32_t>(fileSize)
                              : static_cast<uint32_t>(54 + palette.size() + pixels.size());
    std::vector<uint8_t> out;
    // These fields make 14 + 40 = 54 bytes whatever headerSize says, as it is only a value to
    // write.
    Put16(out, magic);
    Put32(out, size);
    Put16(out, reserved1);
    Put16(out, reserved2);
    Put32(out, offset);
    Put32(out, headerSize);
    // The cast keeps the two's complement bits, so a height of -3 is stored as FD FF FF FF.
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, colorPlanes);
    Put16(out, bitsPerPixel);
    Put32(out, compression);
    Put32(out, imageSize);
    Put32(out, static_cast<uint32_t>(horizontalResolution));
    Put32(out, static_cast<uint32_t>(verticalResolution));
    Put32(out, colorsUsed);
    Put32(out, importantColors);
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Bitmap SolidBitmap(int32_t width, int32_t height, uint16_t bitsPerPixel, uint8_t red,
                   uint8_t green, uint8_t blue) {
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = bitsPerPixel;
    const int32_t rows = height < 0 ? -height : height;
    const size_t rowBytes = static_cast<size_t>(width) * (bitsPerPixel / 8u);
    // The outer % 4 turns 4 into 0: three 24-bit pixels take 9 bytes and 3 of padding, four take
    // 12 and none.
    const size_t padding = (4 - rowBytes % 4) % 4;
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < width; ++x) bitmap.AddPixel(red, green, blue, 0xAA);
        bitmap.pixels.insert(bitmap.pixels.end(), padding, 0);
    }
    bitmap.imageSize = static_cast<uint32_t>(bitmap.pixels.size());
    return bitmap;
}

Bitmap NoiseBitmap(int32_t width, int32_t height, uint16_t bitsPerPixel) {
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = bitsPerPixel;
    // A fixed start makes the noise repeatable; it must not be 0, which these shifts and XORs
    // would never leave.
    uint32_t noise = 0x9E3779B9u;
    const auto next = [&noise] {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<uint8_t>(noise >> 24);
    };
    if (bitsPerPixel <= 8) {
        for (uint32_t i = 0; i < (1u << bitsPerPixel); ++i) bitmap.AddPaletteEntry(next(), next(), next());
    }
    // Rounds the row's bits up to whole 32-bit words: 9 pixels of 1 bit give 40 / 32 * 4 = 4
    // bytes.
    const size_t stride = (static_cast<size_t>(static_cast<uint32_t>(width)) * bitsPerPixel + 31) / 32 * 4;
    // Widened before it is negated, since the lowest int32_t has no positive counterpart.
    bitmap.pixels.resize(stride * static_cast<uint32_t>(height < 0 ? -int64_t{height} : height));
    for (uint8_t& byte : bitmap.pixels) byte = next();
    bitmap.imageSize = static_cast<uint32_t>(bitmap.pixels.size());
    return bitmap;
}

}  // namespace qbs_test

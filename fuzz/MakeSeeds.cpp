// Writes the fuzzer's seed bitmaps into the folder given as the only argument: a small valid file
// of every depth, with palettes where the depth has one, and a few header variants.
#include <cstdio>
#include <string>
#include <vector>

#include "BitmapBuilder.h"

using qbs_test::Bitmap;

namespace {

bool Save(const std::string& folder, const std::string& name, const Bitmap& bitmap) {
    const std::vector<uint8_t> bytes = bitmap.Bytes();
    std::FILE* out = std::fopen((folder + "/" + name).c_str(), "wb");
    if (out == nullptr) return false;
    const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // The close comes first in the test, so the file is closed even after a short write, and
    // buffered bytes that fail to reach the disk also count as a failure.
    return std::fclose(out) == 0 && wrote;
}

// A bitmap of 3 x 2 pixels with a full palette for depths up to 8 bits and pixel bytes that vary.
Bitmap SmallBitmap(uint16_t bitsPerPixel) {
    Bitmap bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    bitmap.bitsPerPixel = bitsPerPixel;
    if (bitsPerPixel <= 8) {
        // Depth 0 also takes this branch and gets one entry; depth 8 gets 256, whose computed
        // components wrap modulo 256.
        const unsigned entries = 1u << bitsPerPixel;
        for (unsigned i = 0; i < entries; ++i) {
            bitmap.AddPaletteEntry(static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                                   static_cast<uint8_t>(i * 3));
        }
    }
    // Rows are padded to 4 bytes: 3 pixels at 24 bits give (72 + 31) / 32 = 3 words, or 12 bytes.
    // Depth 0 gives no pixel bytes at all.
    const unsigned rowBytes = ((3u * bitsPerPixel + 31u) / 32u) * 4u;
    for (unsigned i = 0; i < 2 * rowBytes; ++i) {
        bitmap.pixels.push_back(static_cast<uint8_t>(i * 37 + 11));
    }
    bitmap.imageSize = static_cast<uint32_t>(bitmap.pixels.size());
    return bitmap;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (const uint16_t depth : {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{4}, uint16_t{8},
                                 uint16_t{16}, uint16_t{24}, uint16_t{32}, uint16_t{64}}) {
        // Save stands before "&& ok" so that one failed file does not stop the later ones from
        // being written.
        ok = Save(folder, "depth" + std::to_string(depth) + ".bmp", SmallBitmap(depth)) && ok;
    }
    Bitmap topDown = SmallBitmap(24);
    // A negative height marks rows stored from the top down; there are still two, so the pixel
    // bytes stay as built.
    topDown.height = -2;
    ok = Save(folder, "topdown24.bmp", topDown) && ok;
    Bitmap fewColors = SmallBitmap(8);
    fewColors.colorsUsed = 3;
    // Three entries of 4 bytes, to match colorsUsed. The pixel bytes start 11, 48, 85, so they
    // index past this palette.
    fewColors.palette.resize(12);
    ok = Save(folder, "colors3-8.bmp", fewColors) && ok;
    for (const uint32_t headerSize : {12u, 108u, 124u}) {
        Bitmap bitmap = SmallBitmap(4);
        bitmap.headerSize = headerSize;
        // Zeros ahead of the palette fill the header beyond its first 40 bytes: 68 of them for
        // 108, 84 for 124. The test also keeps the unsigned subtraction from wrapping for 12.
        if (headerSize > 40) bitmap.palette.insert(bitmap.palette.begin(), headerSize - 40, 0);
        ok = Save(folder, "header" + std::to_string(headerSize) + "-4.bmp", bitmap) && ok;
    }
    Bitmap bitFields = SmallBitmap(32);
    bitFields.compression = 3;
    ok = Save(folder, "bitfields32.bmp", bitFields) && ok;
    Bitmap headersOnly;
    ok = Save(folder, "headers-only.bmp", headersOnly) && ok;
    if (!ok) std::fprintf(stderr, "%s: cannot write the seeds into %s\n", argv[0], argv[1]);
    return ok ? 0 : 1;
}

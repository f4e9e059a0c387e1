/*
 * Finds the pixels whose index is past the palette by decoding the bitmap a second time.
 * MarkPastPalette gives the missing palette entries a color that no real entry has, and Marker
 * paints each decoded pixel of that color into the picture. The picture must already be finished
 * with QBS_OK, which HasPastPalette checks, because Paint does nothing otherwise.
 */
#include "analysis/PastPalette.h"

#include <cstring>

namespace qbs {
namespace {

// A color that none of the count entries has: of 257 colors at most 256 are taken.
PaletteColor UnusedColor(const PaletteColor* entries, uint32_t count) {
    // The low byte of n fills the first component and the next byte the second, so n = 256 tries
    // 0, 1, 0.
    for (uint32_t n = 0;; ++n) {
        const PaletteColor candidate{static_cast<uint8_t>(n & 255), static_cast<uint8_t>(n >> 8), 0};
        bool taken = false;
        for (uint32_t i = 0; i < count && !taken; ++i) {
            taken = entries[i].red == candidate.red && entries[i].green == candidate.green &&
                    entries[i].blue == candidate.blue;
        }
        if (!taken) return candidate;
    }
}

// The second decoding's pixels: those of the stand-in color are painted in the picture.
class Marker final : public RowSink {
public:
    Marker(PaletteColor standIn, const uint8_t rgba[4], Picture& picture)
        : standIn_{standIn.red, standIn.green, standIn.blue, 255}, picture_(picture) {
        std::memcpy(rgba_, rgba, 4);
    }
    void Row(uint32_t y, uint32_t x, const uint8_t* rgba, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) {
            if (std::memcmp(rgba + 4 * std::size_t{i}, standIn_, 4) == 0) {
                picture_.Paint(y, x + i, rgba_);
            }
        }
    }

private:
    uint8_t standIn_[4];
    uint8_t rgba_[4];
    Picture& picture_;
};

}  // namespace

bool HasPastPalette(const BitmapAnalysis& record, const Picture& picture) {
    return picture.status() == QBS_OK && record.hasDecoded && record.decoded.paletteIndexOutOfRange;
}

void MarkPastPalette(BitmapStream& bitmap, const BitmapAnalysis& record, const uint8_t rgba[4],
                     Picture& picture) {
    PixelFormat format = DecoderFormatOf(bitmap, record);
    const PaletteColor standIn = UnusedColor(format.palette, format.paletteColors);
    for (uint32_t i = format.paletteColors; i < kMaxPaletteColors; ++i) format.palette[i] = standIn;
    format.paletteColors = kMaxPaletteColors;
    Marker marker(standIn, rgba, picture);
    DecodePixels(bitmap, format, &marker);
}

}  // namespace qbs

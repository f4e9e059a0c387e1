/*
 * Maps header codes and sample averages to fixed texts with static lifetime, so callers may keep
 * the returned pointers and must not free them. Codes are matched exactly, while averages go
 * through rising bounds where the first match wins, so the order of those tests matters.
 */
#include "report/Glosses.h"

namespace qbs {
namespace {

constexpr ColorDepthGloss kMonochrome = {"1-bit Monochrome (2 colors)", "2"};
constexpr ColorDepthGloss kIndexed4 = {"4-bit Indexed (16 colors)", "16"};
constexpr ColorDepthGloss kIndexed8 = {"8-bit Indexed (256 colors)", "256"};
constexpr ColorDepthGloss kRgb24 = {"24-bit RGB", "16,777,216 (24-bit True Color)"};
constexpr ColorDepthGloss kArgb32 = {"32-bit ARGB (with Alpha Channel)",
                                     "4,294,967,296 (32-bit with transparency)"};

}  // namespace

// The code alone decides, whatever the header's size or version.
const char* CompressionName(uint32_t compression) {
    switch (compression) {
        case 0: return "BI_RGB - No Compression";
        case 1: return "BI_RLE8 - RLE 8-bit";
        case 2: return "BI_RLE4 - RLE 4-bit";
        case 3: return "BI_BITFIELDS - Bitfields";
        case 4: return "BI_JPEG - JPEG";
        case 5: return "BI_PNG - PNG";
        default: return "Unknown";
    }
}

// A depth of 16 gives null, and the color depth section then leaves out both of its gloss lines.
const ColorDepthGloss* FindColorDepthGloss(uint16_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return &kMonochrome;
        case 4: return &kIndexed4;
        case 8: return &kIndexed8;
        case 24: return &kRgb24;
        case 32: return &kArgb32;
        default: return nullptr;
    }
}

// Each bound is exclusive at the top: a value equal to the next bound falls in the next category.
const char* BrightnessCategory(double brightness) {
    if (brightness < 0.2) return "Very Dark";
    if (brightness < 0.4) return "Dark";
    if (brightness < 0.6) return "Medium";
    if (brightness < 0.8) return "Light";
    return "Very Light";
}

// A saturation of 0.3 is already "Normal". A NaN fails each comparison and would get the last
// category, as in BrightnessCategory.
const char* ColorCategory(double saturation) {
    if (saturation < 0.1) return "Grayscale/Monochrome";
    if (saturation < 0.3) return "Desaturated";
    if (saturation < 0.7) return "Normal";
    return "Highly Saturated";
}

}  // namespace qbs

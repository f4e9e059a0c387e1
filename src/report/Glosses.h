// The texts that name a header field's value or a sample's average: one table, which the text
// report prints inside its layout and the data formats carry as they are.
#ifndef QBS_GLOSSES_H
#define QBS_GLOSSES_H

#include <cstdint>

namespace qbs {

// The name of a compression method, such as "BI_RGB - No Compression"; "Unknown" past 5.
const char* CompressionName(uint32_t compression);

// The two color depth texts, for the depths that have them.
struct ColorDepthGloss {
    const char* colorType;  // "24-bit RGB"
    const char* maxColors;  // "16,777,216 (24-bit True Color)"
};
// Null for every depth but 1, 4, 8, 24 and 32.
const ColorDepthGloss* FindColorDepthGloss(uint16_t bitsPerPixel);

// The names of an average brightness and an average saturation, such as "Very Dark".
const char* BrightnessCategory(double brightness);
const char* ColorCategory(double saturation);

}  // namespace qbs

#endif

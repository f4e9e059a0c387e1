// Brightness and saturation of one 8-bit RGB color, each from 0.0 to 1.0.
//
// The report prints the last digits of sums of these values, so every operation is one IEEE double
// operation in a fixed order (the build disables contraction into fused multiply-add). The functions
// are inline so that the pixel sampling loop does not pay for a call per pixel.
#ifndef QBS_COLOR_METRICS_H
#define QBS_COLOR_METRICS_H

#include <cstdint>

namespace qbs {

// The double nearest to 1/255: scaling multiplies by it and never divides by 255.
constexpr double kInverse255 = 1.0 / 255.0;

// BT.601 luma weights, summed blue first: (0.114 + 0.587) + 0.299 is exactly 1.0, so white comes
// out as exactly 1.0 and (1, 1, 1) as exactly 1/255.
inline double ComputeBrightness(uint8_t red, uint8_t green, uint8_t blue) {
    const double b = static_cast<double>(blue) * 0.114;
    const double g = static_cast<double>(green) * 0.587;
    double sum = b + g;
    const double r = static_cast<double>(red) * 0.299;
    sum = sum + r;
    return sum * kInverse255;
}

// HSV saturation, computed on the scaled channels (not the raw bytes), which decides its last bit.
inline double ComputeSaturation(uint8_t red, uint8_t green, uint8_t blue) {
    const double r = static_cast<double>(red) * kInverse255;
    const double g = static_cast<double>(green) * kInverse255;
    const double b = static_cast<double>(blue) * kInverse255;
    double maximum = r;
    if (g > maximum) maximum = g;
    if (b > maximum) maximum = b;
    double minimum = r;
    if (g < minimum) minimum = g;
    if (b < minimum) minimum = b;
    if (maximum == 0.0) return 0.0;
    return (maximum - minimum) / maximum;
}

}  // namespace qbs

#endif

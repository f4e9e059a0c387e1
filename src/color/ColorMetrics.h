// Brightness and saturation of one 8-bit RGB color, each from 0.0 to 1.0.
//
// The report prints the last digits of sums of these values, so every operation is one IEEE double
// operation in a fixed order (the build disables contraction into fused multiply-add). The functions
// are inline so that the pixel sampling loop does not pay for a call per pixel.
#ifndef QBS_COLOR_METRICS_H
#define QBS_COLOR_METRICS_H

#include <algorithm>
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

// The per-byte terms of both metrics, each made by the very multiplication that the functions
// above do, so that a sum of looked-up terms is the same double as the computed one.
struct ChannelTerms {
    double blueWeighted[256];   // blue * 0.114
    double greenWeighted[256];  // green * 0.587
    double redWeighted[256];    // red * 0.299
    double scaled[256];         // channel * (1/255)
};

constexpr ChannelTerms MakeChannelTerms() {
    ChannelTerms terms{};
    for (int channel = 0; channel < 256; ++channel) {
        const double value = static_cast<double>(channel);
        terms.blueWeighted[channel] = value * 0.114;
        terms.greenWeighted[channel] = value * 0.587;
        terms.redWeighted[channel] = value * 0.299;
        terms.scaled[channel] = value * kInverse255;
    }
    return terms;
}

inline constexpr ChannelTerms kChannelTerms = MakeChannelTerms();

// ComputeBrightness from the tables, in the same order: (b + g) + r, then the one scaling.
inline double LookUpBrightness(uint8_t red, uint8_t green, uint8_t blue) {
    const double sum = kChannelTerms.blueWeighted[blue] + kChannelTerms.greenWeighted[green];
    return (sum + kChannelTerms.redWeighted[red]) * kInverse255;
}

// ComputeSaturation without a branch on the data. The largest and smallest of the scaled channels
// are selected, not computed, so they are the same doubles as the comparisons pick. For any color
// but black the maximum is at least the scaled 1, so the divisor is the maximum itself; for black
// it is 1/255 instead of 0, and (0 - 0) / (1/255) is the same +0.0 that the zero test returns.
inline double LookUpSaturation(uint8_t red, uint8_t green, uint8_t blue) {
    const double r = kChannelTerms.scaled[red];
    const double g = kChannelTerms.scaled[green];
    const double b = kChannelTerms.scaled[blue];
    const double maximum = std::max(std::max(r, g), b);
    const double minimum = std::min(std::min(r, g), b);
    const double divisor = std::max(maximum, kChannelTerms.scaled[1]);
    return (maximum - minimum) / divisor;
}

}  // namespace qbs

#endif

// PIXEL DATA ANALYSIS and, for 24- and 32-bit images, PIXEL COLOR STATISTICS of a sample of at most
// 10000 pixels taken as stored from the pixel data offset on, without regard to rows or padding.
#include <cstdlib>

#include "bitmap/BitmapFile.h"
#include "color/ColorMetrics.h"
#include "report/ReportSections.h"
#include "report/SectionBlock.h"

namespace qbs {

namespace {

constexpr uint32_t kMaxSamplePixels = 10000;

// An average lies in [0, 255]; the hex code shows its truncation.
unsigned HexByte(double average) { return static_cast<uint32_t>(average) & 0xFFu; }

}  // namespace

// Each bound is exclusive at the top: a value equal to the next bound falls in the next category.
const char* BrightnessCategory(double brightness) {
    if (brightness < 0.2) return "Very Dark\n";
    if (brightness < 0.4) return "Dark\n";
    if (brightness < 0.6) return "Medium\n";
    if (brightness < 0.8) return "Light\n";
    return "Very Light\n";
}

const char* ColorCategory(double saturation) {
    if (saturation < 0.1) return "Grayscale/Monochrome\n";
    if (saturation < 0.3) return "Desaturated\n";
    if (saturation < 0.7) return "Normal\n";
    return "Highly Saturated\n";
}

void WritePixelAnalysisSection(std::FILE* report, std::FILE* bitmap, const FileHeader& file,
                               const InfoHeader& info) {
    std::fputs("\n--- PIXEL DATA ANALYSIS ---\n", report);
    std::fprintf(report, "Pixel Data Offset:         %u bytes\n", file.pixelDataOffset);
    std::fprintf(report, "Remaining File Size:       %u bytes\n",
                 file.fileSize - file.pixelDataOffset);
    if (info.bitsPerPixel != 24 && info.bitsPerPixel != 32) return;

    const uint32_t totalPixels = TotalPixels(info);
    const uint32_t sampleSize = totalPixels < kMaxSamplePixels ? totalPixels : kMaxSamplePixels;
    const uint32_t bytesPerPixel = BytesPerPixel(info);
    const uint32_t sampleBytes = sampleSize * bytesPerPixel;
    if (sampleBytes == 0) return;  // nothing would be read

    // Cleared, so that a last pixel cut short by the end of the file takes 0 for its missing bytes.
    unsigned char* sample = static_cast<unsigned char*>(AllocateBlock(sampleBytes, 1));
    if (sample == nullptr) return;
    SeekFromStart(bitmap, file.pixelDataOffset);
    const uint32_t bytesRead = static_cast<uint32_t>(std::fread(sample, 1, sampleBytes, bitmap));
    if (bytesRead == 0) {
        ReleaseBlock(sample, sampleBytes);
        return;
    }

    std::fprintf(report, "\nSampling pixel data (%u pixels)...\n", sampleSize);
    std::fputs("\n--- PIXEL COLOR STATISTICS ---\n", report);

    double redSum = 0.0, greenSum = 0.0, blueSum = 0.0;
    double brightnessSum = 0.0, saturationSum = 0.0;
    uint8_t minRed = 255, minGreen = 255, minBlue = 255;
    uint8_t maxRed = 0, maxGreen = 0, maxBlue = 0;
    uint32_t visited = 0;
    for (uint32_t offset = 0; visited < sampleSize && offset < bytesRead;
         offset += bytesPerPixel) {
        const uint8_t blue = sample[offset];
        const uint8_t green = sample[offset + 1];
        const uint8_t red = sample[offset + 2];
        redSum = static_cast<double>(red) + redSum;
        greenSum = static_cast<double>(green) + greenSum;
        blueSum = static_cast<double>(blue) + blueSum;
        brightnessSum = ComputeBrightness(red, green, blue) + brightnessSum;
        saturationSum = ComputeSaturation(red, green, blue) + saturationSum;
        if (red < minRed) minRed = red;
        if (red > maxRed) maxRed = red;
        if (green < minGreen) minGreen = green;
        if (green > maxGreen) maxGreen = green;
        if (blue < minBlue) minBlue = blue;
        if (blue > maxBlue) maxBlue = blue;
        ++visited;
    }
    ReleaseBlock(sample, sampleBytes);

    // Every average divides by the announced sample size, also when the file held fewer pixels.
    const double reciprocal = 1.0 / static_cast<double>(sampleSize);
    const double averageRed = reciprocal * redSum;
    const double averageGreen = reciprocal * greenSum;
    const double averageBlue = reciprocal * blueSum;
    const double averageBrightness = reciprocal * brightnessSum;
    const double averageSaturation = reciprocal * saturationSum;

    std::fprintf(report, "Average RGB:               (#%02X%02X%02X)\n", HexByte(averageRed),
                 HexByte(averageGreen), HexByte(averageBlue));
    std::fprintf(report, "  Red:                     %.2f (range: %u - %u)\n", averageRed,
                 unsigned{minRed}, unsigned{maxRed});
    std::fprintf(report, "  Green:                   %.2f (range: %u - %u)\n", averageGreen,
                 unsigned{minGreen}, unsigned{maxGreen});
    std::fprintf(report, "  Blue:                    %.2f (range: %u - %u)\n", averageBlue,
                 unsigned{minBlue}, unsigned{maxBlue});
    std::fprintf(report, "Average Brightness:       %.4f (0.0=dark, 1.0=bright)\n",
                 averageBrightness);
    std::fprintf(report, "Average Saturation:       %.4f (0.0=grayscale, 1.0=vivid)\n",
                 averageSaturation);
    std::fputs("Brightness Category:      ", report);
    std::fputs(BrightnessCategory(averageBrightness), report);
    std::fputs("Color Category:           ", report);
    std::fputs(ColorCategory(averageSaturation), report);
}

}  // namespace qbs

// PIXEL DATA ANALYSIS and, for 24- and 32-bit images, PIXEL COLOR STATISTICS of a sample of at most
// 10000 pixels taken as stored from the pixel data offset on, without regard to rows or padding.
#include <cstring>

#include "bitmap/BitmapFile.h"
#include "color/ColorMetrics.h"
#include "report/ReportSections.h"
#include "report/SectionBlock.h"

namespace qbs {

namespace {

constexpr uint32_t kMaxSamplePixels = 10000;

// An average lies in [0, 255]; the hex code shows its truncation.
uint8_t HexByte(double average) { return static_cast<uint8_t>(static_cast<uint32_t>(average) & 0xFFu); }

// What the section prints of the visited pixels. The channel totals are integers below 2^32 and
// so exact in a double in any order: converted once, they are the doubles that adding each
// channel as a double gives. The ranges are read off the values seen, which costs one store a
// channel per pixel instead of two compares.
struct SampleStatistics {
    uint32_t redTotal = 0, greenTotal = 0, blueTotal = 0;
    double brightnessSum = 0.0, saturationSum = 0.0;
    bool redSeen[256] = {}, greenSeen[256] = {}, blueSeen[256] = {};
};

// The pixels blue first, with a stride known to the compiler; the two double sums are added in
// the order of the pixels, which decides their last bits.
template <uint32_t kBytesPerPixel>
void AddPixels(const unsigned char* pixel, uint32_t count, SampleStatistics& statistics) {
    uint32_t redTotal = 0, greenTotal = 0, blueTotal = 0;
    double brightnessSum = 0.0, saturationSum = 0.0;
    for (uint32_t visited = 0; visited < count; ++visited, pixel += kBytesPerPixel) {
        const uint8_t blue = pixel[0];
        const uint8_t green = pixel[1];
        const uint8_t red = pixel[2];
        redTotal += red;
        greenTotal += green;
        blueTotal += blue;
        brightnessSum = LookUpBrightness(red, green, blue) + brightnessSum;
        saturationSum = LookUpSaturation(red, green, blue) + saturationSum;
        statistics.redSeen[red] = true;
        statistics.greenSeen[green] = true;
        statistics.blueSeen[blue] = true;
    }
    statistics.redTotal = redTotal;
    statistics.greenTotal = greenTotal;
    statistics.blueTotal = blueTotal;
    statistics.brightnessSum = brightnessSum;
    statistics.saturationSum = saturationSum;
}

uint8_t Lowest(const bool (&seen)[256]) {
    uint8_t value = 0;
    while (value < 255 && !seen[value]) ++value;
    return value;
}

uint8_t Highest(const bool (&seen)[256]) {
    uint8_t value = 255;
    while (value > 0 && !seen[value]) --value;
    return value;
}

}  // namespace

void SamplePixels(BitmapStream& bitmap, const FileHeader& file, const InfoHeader& info,
                  SampleFacts& sample) {
    sample.taken = false;
    if (info.bitsPerPixel != 24 && info.bitsPerPixel != 32) return;

    const uint32_t totalPixels = TotalPixels(info);
    const uint32_t sampleSize = totalPixels < kMaxSamplePixels ? totalPixels : kMaxSamplePixels;
    const uint32_t bytesPerPixel = BytesPerPixel(info);
    // At most 10000 pixels of 4 bytes: the product cannot wrap.
    const uint32_t sampleBytes = sampleSize * bytesPerPixel;
    if (sampleBytes == 0) return;  // nothing would be read

    unsigned char* block = static_cast<unsigned char*>(AllocateBlock(sampleBytes, 1));
    if (block == nullptr) {
        sample.outOfMemory = true;
        return;
    }
    bitmap.SeekFromStart(file.pixelDataOffset);
    const uint32_t bytesRead = static_cast<uint32_t>(bitmap.Read(block, 1, sampleBytes));
    if (bytesRead == 0) {
        ReleaseBlock(block, sampleBytes);
        return;
    }

    // Every pixel whose first byte was read: no more than the sample size, which the read asked for.
    const uint32_t visitedPixels = (bytesRead + bytesPerPixel - 1) / bytesPerPixel;
    // A last pixel cut short by the end of the file takes 0 for its missing bytes.
    std::memset(block + bytesRead, 0, visitedPixels * bytesPerPixel - bytesRead);
    SampleStatistics statistics;
    if (bytesPerPixel == 3) {
        AddPixels<3>(block, visitedPixels, statistics);
    } else {
        AddPixels<4>(block, visitedPixels, statistics);
    }
    ReleaseBlock(block, sampleBytes);

    // Every average divides by the announced sample size, also when the file held fewer pixels.
    const double reciprocal = 1.0 / static_cast<double>(sampleSize);
    sample.taken = true;
    sample.pixels = sampleSize;
    sample.averageRed = reciprocal * static_cast<double>(statistics.redTotal);
    sample.averageGreen = reciprocal * static_cast<double>(statistics.greenTotal);
    sample.averageBlue = reciprocal * static_cast<double>(statistics.blueTotal);
    sample.codeRed = HexByte(sample.averageRed);
    sample.codeGreen = HexByte(sample.averageGreen);
    sample.codeBlue = HexByte(sample.averageBlue);
    sample.minimumRed = Lowest(statistics.redSeen);
    sample.maximumRed = Highest(statistics.redSeen);
    sample.minimumGreen = Lowest(statistics.greenSeen);
    sample.maximumGreen = Highest(statistics.greenSeen);
    sample.minimumBlue = Lowest(statistics.blueSeen);
    sample.maximumBlue = Highest(statistics.blueSeen);
    sample.averageBrightness = reciprocal * statistics.brightnessSum;
    sample.averageSaturation = reciprocal * statistics.saturationSum;
    sample.brightnessCategory = BrightnessCategory(sample.averageBrightness);
    sample.colorCategory = ColorCategory(sample.averageSaturation);
}

void WritePixelAnalysisSection(ReportText& report, const BitmapAnalysis& analysis) {
    report.Put("\n--- PIXEL DATA ANALYSIS ---\n");
    report.Print("Pixel Data Offset:         %u bytes\n", analysis.file.pixelDataOffset);
    report.Print("Remaining File Size:       %u bytes\n", analysis.figures.pixelDataBytes);
    const SampleFacts& sample = analysis.sample;
    if (!sample.taken) return;

    report.Print("\nSampling pixel data (%u pixels)...\n", sample.pixels);
    report.Put("\n--- PIXEL COLOR STATISTICS ---\n");
    report.Print("Average RGB:               (#%02X%02X%02X)\n", unsigned{sample.codeRed},
                 unsigned{sample.codeGreen}, unsigned{sample.codeBlue});
    report.Print("  Red:                     %.2f (range: %u - %u)\n", sample.averageRed,
                 unsigned{sample.minimumRed}, unsigned{sample.maximumRed});
    report.Print("  Green:                   %.2f (range: %u - %u)\n", sample.averageGreen,
                 unsigned{sample.minimumGreen}, unsigned{sample.maximumGreen});
    report.Print("  Blue:                    %.2f (range: %u - %u)\n", sample.averageBlue,
                 unsigned{sample.minimumBlue}, unsigned{sample.maximumBlue});
    report.Print("Average Brightness:       %.4f (0.0=dark, 1.0=bright)\n",
                 sample.averageBrightness);
    report.Print("Average Saturation:       %.4f (0.0=grayscale, 1.0=vivid)\n",
                 sample.averageSaturation);
    report.Put("Brightness Category:      ");
    report.Put(sample.brightnessCategory);
    report.Put("\nColor Category:           ");
    report.Put(sample.colorCategory);
    report.Put("\n");
}

}  // namespace qbs

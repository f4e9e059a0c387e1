// The sections of the report body, written in this order by the analysis driver.
#ifndef QBS_REPORT_SECTIONS_H
#define QBS_REPORT_SECTIONS_H

#include <cstdint>
#include <cstdio>

#include "bitmap/BitmapHeaders.h"

namespace qbs {

void WriteFileHeaderSection(std::FILE* report, const FileHeader& file);
void WriteInfoHeaderSection(std::FILE* report, const InfoHeader& info);
void WriteImageCharacteristicsSection(std::FILE* report, const InfoHeader& info);
void WriteColorDepthSection(std::FILE* report, const InfoHeader& info);
void WritePaletteSection(std::FILE* report, std::FILE* bitmap, const FileHeader& file,
                         const InfoHeader& info);
void WritePixelAnalysisSection(std::FILE* report, std::FILE* bitmap, const FileHeader& file,
                               const InfoHeader& info);
void WriteStructureSummarySection(std::FILE* report, const FileHeader& file,
                                  const InfoHeader& info);

// The texts that name an average brightness and an average saturation, each ending in a newline.
const char* BrightnessCategory(double brightness);
const char* ColorCategory(double saturation);

// Sizes shown in KB: the unsigned byte count times 1/1024, which is exact in a double.
inline double Kilobytes(uint32_t bytes) { return static_cast<double>(bytes) * 0.0009765625; }

}  // namespace qbs

#endif

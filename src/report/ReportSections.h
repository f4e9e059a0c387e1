// The sections of the report body, written in this order by the analysis driver from the record of
// one analysis, inside the frame of report/ReportFrame.h.
#ifndef QBS_REPORT_SECTIONS_H
#define QBS_REPORT_SECTIONS_H

#include <cstdint>

#include "report/BitmapAnalysis.h"
#include "report/Glosses.h"
#include "report/ReportFrame.h"
#include "report/ReportText.h"

namespace qbs {

void WriteFileHeaderSection(ReportText& report, const BitmapAnalysis& analysis);
void WriteInfoHeaderSection(ReportText& report, const BitmapAnalysis& analysis);
void WriteImageCharacteristicsSection(ReportText& report, const BitmapAnalysis& analysis);
void WriteColorDepthSection(ReportText& report, const BitmapAnalysis& analysis);
void WritePaletteSection(ReportText& report, const BitmapAnalysis& analysis);
void WritePixelAnalysisSection(ReportText& report, const BitmapAnalysis& analysis);
void WriteStructureSummarySection(ReportText& report, const BitmapAnalysis& analysis);

// The whole report: the error line, or the title block, every section and the closing rule.
void WriteTextReport(ReportText& report, const BitmapAnalysis& analysis);

// Sizes shown in KB: the unsigned byte count times 1/1024, which is exact in a double.
inline double Kilobytes(uint32_t bytes) { return static_cast<double>(bytes) * 0.0009765625; }

}  // namespace qbs

#endif

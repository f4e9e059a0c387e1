// FILE STRUCTURE SUMMARY: the sizes of the file's parts, taken from the headers alone.
#include "report/ReportSections.h"

namespace qbs {

void WriteStructureSummarySection(ReportText& report, const BitmapAnalysis& analysis) {
    const HeaderFigures& figures = analysis.figures;
    report.Put("\n--- FILE STRUCTURE SUMMARY ---\n");
    report.Print("File Header:               %zu bytes\n", kFileHeaderBytes);
    report.Print("Info Header:               %u bytes\n", analysis.info.headerSize);
    report.Print("Color Palette:             %u bytes\n", figures.paletteBytes);
    report.Print("Pixel Data:                %u bytes (%.2f KB)\n", figures.pixelDataBytes,
                 figures.pixelDataKilobytes);
    report.Print("Total File Size:           %u bytes (%.2f KB)\n", analysis.file.fileSize,
                 figures.fileSizeKilobytes);
}

}  // namespace qbs

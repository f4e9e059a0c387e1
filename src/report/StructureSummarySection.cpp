// FILE STRUCTURE SUMMARY: the sizes of the file's parts, taken from the headers alone.
#include "report/ReportSections.h"

namespace qbs {

void WriteStructureSummarySection(std::FILE* report, const FileHeader& file,
                                  const InfoHeader& info) {
    const uint32_t paletteBytes = HasPalette(info) ? PaletteEntryCount(info) * 4u : 0u;
    const uint32_t pixelBytes = file.fileSize - file.pixelDataOffset;

    std::fputs("\n--- FILE STRUCTURE SUMMARY ---\n", report);
    std::fprintf(report, "File Header:               %zu bytes\n", kFileHeaderBytes);
    std::fprintf(report, "Info Header:               %u bytes\n", info.headerSize);
    std::fprintf(report, "Color Palette:             %u bytes\n", paletteBytes);
    std::fprintf(report, "Pixel Data:                %u bytes (%.2f KB)\n", pixelBytes,
                 Kilobytes(pixelBytes));
    std::fprintf(report, "Total File Size:           %u bytes (%.2f KB)\n", file.fileSize,
                 Kilobytes(file.fileSize));
}

}  // namespace qbs

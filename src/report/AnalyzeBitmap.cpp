#include "report/AnalyzeBitmap.h"

#include <cstdarg>

#include "bitmap/BitmapFile.h"
#include "bitmap/BitmapHeaders.h"
#include "report/ReportSections.h"

namespace qbs {
namespace {

// A failure line goes to the report first and then, with the same arguments, to the console.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void WriteErrorLine(std::FILE* report, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list copy;
    va_copy(copy, arguments);
    std::vfprintf(report, format, arguments);
    std::vprintf(format, copy);
    va_end(copy);
    va_end(arguments);
}

}  // namespace

void WriteTitleBlock(std::FILE* report, const char* path) {
    std::fputs("\n", report);
    std::fputs("================================================================================\n",
               report);
    std::fputs("                    BMP BITMAP ANALYZER - DETAILED REPORT\n", report);
    std::fputs("================================================================================\n",
               report);
    std::fprintf(report, "File: %s\n", path);
}

void WriteClosingRule(std::FILE* report) {
    std::fputs("================================================================================\n\n",
               report);
}

void AnalyzeBitmap(const char* path, std::FILE* report) {
    // fopen(NULL) is undefined; a missing path is reported like one that does not open.
    std::FILE* bitmap = path != nullptr ? OpenBitmapFile(path) : nullptr;
    if (bitmap == nullptr) {
        WriteErrorLine(report, "Error: Cannot open file '%s'\n",
                       path != nullptr ? path : "(null)");
        return;
    }
    // The report reads 54 header bytes, at most 64 palette bytes and one sample block of up to
    // 40,000. With a buffer of our own this small, stdio makes no stat call and takes no heap block,
    // and glibc reads the sample straight into the section's block with one system call instead of
    // splitting it around a 4 KB buffer.
    char bitmapBuffer[64];
    std::setvbuf(bitmap, bitmapBuffer, _IOFBF, sizeof bitmapBuffer);

    unsigned char fileBytes[kFileHeaderBytes] = {};
    if (std::fread(fileBytes, kFileHeaderBytes, 1, bitmap) != 1) {
        WriteErrorLine(report, "Error: Cannot read BMP file header\n");
        std::fclose(bitmap);
        return;
    }
    const FileHeader file = DecodeFileHeader(fileBytes);
    if (file.magic != kBitmapMagic) {
        WriteErrorLine(report, "Error: File is not a valid BMP file (magic number: 0x%04X)\n",
                       static_cast<unsigned>(file.magic));
        std::fclose(bitmap);
        return;
    }

    unsigned char infoBytes[kInfoHeaderBytes] = {};
    if (std::fread(infoBytes, kInfoHeaderBytes, 1, bitmap) != 1) {
        WriteErrorLine(report, "Error: Cannot read BMP info header\n");
        std::fclose(bitmap);
        return;
    }
    const InfoHeader info = DecodeInfoHeader(infoBytes);

    WriteTitleBlock(report, path);
    WriteFileHeaderSection(report, file);
    WriteInfoHeaderSection(report, info);
    WriteImageCharacteristicsSection(report, info);
    WriteColorDepthSection(report, info);
    WritePaletteSection(report, bitmap, file, info);
    WritePixelAnalysisSection(report, bitmap, file, info);
    WriteStructureSummarySection(report, file, info);
    WriteClosingRule(report);
    std::fclose(bitmap);
}

}  // namespace qbs

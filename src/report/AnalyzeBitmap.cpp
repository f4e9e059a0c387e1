#include "report/AnalyzeBitmap.h"

#include "bitmap/BitmapFile.h"
#include "report/ReportSections.h"

namespace qbs {
namespace {

void Fail(std::FILE* bitmap, Failure failure, BitmapAnalysis& analysis) {
    analysis.failure = failure;
    std::fclose(bitmap);
}

}  // namespace

void AnalyzeBitmapFile(const char* path, const AnalysisOptions& options, BitmapAnalysis& analysis) {
    analysis = BitmapAnalysis{};
    analysis.path = path;
    // fopen(NULL) is undefined; a missing path is reported like one that does not open.
    std::FILE* bitmap = path != nullptr ? OpenBitmapFile(path) : nullptr;
    if (bitmap == nullptr) {
        analysis.failure = Failure::kCannotOpen;
        return;
    }
    // The report reads 54 header bytes, at most 64 palette bytes and one sample block of up to
    // 40,000. With a buffer of our own this small, stdio makes no stat call and takes no heap block,
    // and glibc reads the sample straight into the section's block with one system call instead of
    // splitting it around a 4 KB buffer.
    char bitmapBuffer[64];
    std::setvbuf(bitmap, bitmapBuffer, _IOFBF, sizeof bitmapBuffer);
    if (options.measureLength) {
        analysis.lengthKnown = RegularFileLength(bitmap, &analysis.length);
    }

    unsigned char fileBytes[kFileHeaderBytes] = {};
    if (std::fread(fileBytes, kFileHeaderBytes, 1, bitmap) != 1) {
        return Fail(bitmap, Failure::kCannotReadFileHeader, analysis);
    }
    analysis.file = DecodeFileHeader(fileBytes);
    analysis.hasFileHeader = true;
    if (analysis.file.magic != kBitmapMagic) {
        return Fail(bitmap, Failure::kNotABitmap, analysis);
    }
    unsigned char infoBytes[kInfoHeaderBytes] = {};
    if (std::fread(infoBytes, kInfoHeaderBytes, 1, bitmap) != 1) {
        return Fail(bitmap, Failure::kCannotReadInfoHeader, analysis);
    }
    analysis.info = DecodeInfoHeader(infoBytes);
    analysis.hasInfoHeader = true;

    analysis.figures = ComputeHeaderFigures(analysis.file, analysis.info);
    analysis.hasPalette = HasPalette(analysis.info);
    if (analysis.hasPalette) ReadPalette(bitmap, analysis.info, analysis.palette);
    SamplePixels(bitmap, analysis.file, analysis.info, analysis.sample);
    analysis.anomalies = FindAnomalies(analysis.file, analysis.info,
                                       analysis.lengthKnown ? &analysis.length : nullptr);
    std::fclose(bitmap);
}

void WriteTitleBlock(ReportText& report, const char* path) {
    report.Put("\n");
    report.Put("================================================================================\n");
    report.Put("                    BMP BITMAP ANALYZER - DETAILED REPORT\n");
    report.Put("================================================================================\n");
    report.Print("File: %s\n", path);
}

void WriteClosingRule(ReportText& report) {
    report.Put("================================================================================\n\n");
}

void WriteErrorLine(ReportText& report, const BitmapAnalysis& analysis) {
    switch (analysis.failure) {
        case Failure::kNone:
            break;
        case Failure::kCannotOpen:
            report.Print("Error: Cannot open file '%s'\n",
                         analysis.path != nullptr ? analysis.path : "(null)");
            break;
        case Failure::kCannotReadFileHeader:
            report.Put("Error: Cannot read BMP file header\n");
            break;
        case Failure::kNotABitmap:
            report.Print("Error: File is not a valid BMP file (magic number: 0x%04X)\n",
                         unsigned{analysis.file.magic});
            break;
        case Failure::kCannotReadInfoHeader:
            report.Put("Error: Cannot read BMP info header\n");
            break;
    }
}

void WriteTextReport(ReportText& report, const BitmapAnalysis& analysis) {
    if (analysis.failure != Failure::kNone) {
        WriteErrorLine(report, analysis);
        return;
    }
    WriteTitleBlock(report, analysis.path);
    WriteFileHeaderSection(report, analysis);
    WriteInfoHeaderSection(report, analysis);
    WriteImageCharacteristicsSection(report, analysis);
    WriteColorDepthSection(report, analysis);
    WritePaletteSection(report, analysis);
    WritePixelAnalysisSection(report, analysis);
    WriteStructureSummarySection(report, analysis);
    WriteClosingRule(report);
}

DriverResult AnalyzeBitmap(const char* path, std::FILE* report) {
    BitmapAnalysis analysis;
    AnalyzeBitmapFile(path, AnalysisOptions{}, analysis);
    ReportText text;
    WriteTextReport(text, analysis);
    if (text.failed()) return {analysis.failure, false};
    std::fwrite(text.data(), 1, text.size(), report);
    // A failure line goes to the report first and then, the same text, to the console.
    if (analysis.failure != Failure::kNone) std::fwrite(text.data(), 1, text.size(), stdout);
    return {analysis.failure, true};
}

}  // namespace qbs

#include "report/AnalyzeBitmap.h"

#include <cerrno>

#include "bitmap/BitmapArray.h"
#include "report/ReportSections.h"

namespace qbs {

void NoteOpenFailure(const char* path, int error, BitmapAnalysis& analysis) {
    analysis = BitmapAnalysis{};
    analysis.path = path;
    analysis.failure = Failure::kCannotOpen;
    analysis.openError = error;
}

void AnalyzeBitmapFile(const char* path, const AnalysisOptions& options, BitmapAnalysis& analysis) {
    BitmapStream bitmap;
    // fopen(NULL) is undefined; a missing path is reported like one that does not open.
    if (path == nullptr) return NoteOpenFailure(path, 0, analysis);
    int error = 0;
    bool opened;
    if (options.dashIsStandardInput && path[0] == '-' && path[1] == 0) {
        opened = bitmap.OpenStandardInput(&error);
    } else if (options.regularFilesOnly) {
        opened = bitmap.OpenRegularFile(path, &error);
    } else {
        opened = bitmap.Open(path);
        error = opened ? 0 : errno;
    }
    if (!opened) return NoteOpenFailure(path, error, analysis);
    AnalyzeOpenBitmap(bitmap, path, options, analysis);
}

void AnalyzeOpenBitmap(BitmapStream& bitmap, const char* path, const AnalysisOptions& options,
                       BitmapAnalysis& analysis) {
    analysis = BitmapAnalysis{};
    analysis.path = path;
    // The deeper reading tells a regular file from a pipe by its length.
    if (options.measureLength || options.readDeclaredHeader) {
        analysis.lengthKnown = bitmap.RegularFileLength(&analysis.length);
    }

    // Both records in one read: the file header is there if at least its 14 bytes came back, the
    // info header if all 54 did, as reading them one after the other would find.
    unsigned char headerBytes[kFileHeaderBytes + kInfoHeaderBytes] = {};
    const std::size_t got = bitmap.Read(headerBytes, 1, sizeof headerBytes);
    if (got < kFileHeaderBytes) {
        analysis.failure = Failure::kCannotReadFileHeader;
        return;
    }
    analysis.file = DecodeFileHeader(headerBytes);
    analysis.hasFileHeader = true;
    if (analysis.file.magic != kBitmapMagic) {
        analysis.failure = Failure::kNotABitmap;
        // The bitmaps of an OS/2 array are read one by one where the file can be read again.
        if (options.readDeclaredHeader && analysis.lengthKnown &&
            analysis.file.magic == kArrayMagic) {
            AnalyzeArrayMembers(bitmap, options, analysis);
        }
        return;
    }
    if (got < sizeof headerBytes) {
        analysis.failure = Failure::kCannotReadInfoHeader;
        // The report reads 40 bytes; a header of fewer that the file holds whole (an OS/2 bitmap
        // of a few pixels) is still read as it declares itself. The bytes past got are zeros.
        if (options.readDeclaredHeader &&
            HoldsWholeHeader(headerBytes + kFileHeaderBytes, got - kFileHeaderBytes)) {
            AnalyzeDeclaredHeader(bitmap, headerBytes + kFileHeaderBytes, options, analysis);
        }
        return;
    }
    analysis.info = DecodeInfoHeader(headerBytes + kFileHeaderBytes);
    analysis.hasInfoHeader = true;

    analysis.figures = ComputeHeaderFigures(analysis.file, analysis.info);
    analysis.hasPalette = HasPalette(analysis.info);
    if (analysis.hasPalette) ReadPalette(bitmap, analysis.info, analysis.palette);
    if (options.sampleStatistics) SamplePixels(bitmap, analysis.file, analysis.info, analysis.sample);
    if (options.readDeclaredHeader) {
        AnalyzeDeclaredHeader(bitmap, headerBytes + kFileHeaderBytes, options, analysis);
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
    // The default options take the color sample but neither measure the length nor read the
    // declared header, and "-" is an ordinary file name.
    AnalyzeBitmapFile(path, AnalysisOptions{}, analysis);
    ReportText text;
    WriteTextReport(text, analysis);
    // The analysis's own failure is still passed on, so a caller can tell it from the lack of
    // memory.
    if (text.failed()) return {analysis.failure, false};
    std::fwrite(text.data(), 1, text.size(), report);
    // A failure line goes to the report first and then, the same text, to the console.
    if (analysis.failure != Failure::kNone) std::fwrite(text.data(), 1, text.size(), stdout);
    return {analysis.failure, true};
}

}  // namespace qbs

/*
 * Writes the frame of the text report from constant texts; an error line is put together from its
 * table entry as start, optional value and end.
 */
#include "report/ReportFrame.h"

namespace qbs {

// The indices follow the order of kErrorLines, so reordering that table means changing them here
// too.
const ErrorLine* ErrorLineOf(Failure failure) {
    switch (failure) {
        case Failure::kNone: return nullptr;
        case Failure::kCannotOpen: return &kErrorLines[0];
        case Failure::kCannotReadFileHeader: return &kErrorLines[1];
        case Failure::kNotABitmap: return &kErrorLines[2];
        case Failure::kCannotReadInfoHeader: return &kErrorLines[3];
    }
    return nullptr;
}

void WriteTitleBlock(ReportText& report, const char* path) {
    report.Put(kTitleBlock);
    report.Put(kFileLineStart);
    report.Put(path);
    report.Put("\n");
}

void WriteClosingRule(ReportText& report) { report.Put(kClosingRule); }

void WriteErrorLine(ReportText& report, const BitmapAnalysis& analysis) {
    const ErrorLine* line = ErrorLineOf(analysis.failure);
    if (line == nullptr) return;
    report.Put(line->start);
    switch (line->value) {
        case ErrorValue::kNone: break;
        // Put takes strlen of its argument, so a null path must be replaced before the call.
        case ErrorValue::kPath: report.Put(analysis.path != nullptr ? analysis.path : "(null)"); break;
        case ErrorValue::kMagic: report.Print("%04X", unsigned{analysis.file.magic}); break;
    }
    report.Put(line->end);
}

}  // namespace qbs

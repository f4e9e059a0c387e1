// What one call of BMPReport does, for the exported function and for hosts that link the core and
// need to know how the call went, which the exported function tells only on standard output.
#ifndef QBS_REPORT_ENTRY_H
#define QBS_REPORT_ENTRY_H

namespace qbs {

enum class ReportOutcome {
    kFullReport,
    kErrorLine,    // the bitmap could not be opened or is no bitmap: the report holds one line
    kNotCreated,   // no report path, or one that cannot be created
    kInputFile,    // the report path names the bitmap itself
    kNotWritten,   // the report was cut short
};

// Converts both UTF-16 paths, prints the banner, creates the report file and writes the report
// into it, exactly as BMPReport does.
ReportOutcome WriteBitmapReport(const char16_t* bitmapPath, const char16_t* reportPath);

// What a call prints on standard output first: an empty line and the banner.
void PrintBanner();
// The line a call prints for a report file that it could not make: kNotCreated, kInputFile or
// kNotWritten; nothing for the others. reportPath may be null.
void PrintReportFileError(ReportOutcome outcome, const char* reportPath);

}  // namespace qbs

#endif

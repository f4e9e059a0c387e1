#include "entry/ReportEntry.h"

#include <cstdio>
#include <cstdlib>

#include "entry/NarrowPath.h"
#include "entry/SameFile.h"
#include "report/AnalyzeBitmap.h"

namespace qbs {
namespace {

ReportOutcome WriteToReportPath(const char* bitmapName, const char* reportName) {
    if (reportName == nullptr) return ReportOutcome::kNotCreated;
    // Opening the report for writing would truncate the bitmap itself.
    if (IsSameFile(bitmapName, reportName)) return ReportOutcome::kInputFile;
    std::FILE* report = std::fopen(reportName, "w");
    if (report == nullptr) return ReportOutcome::kNotCreated;
    // The report is built in memory and leaves in one write: an unbuffered stream spares the stat
    // call and the heap block that stdio takes for a buffer of its own.
    std::setvbuf(report, nullptr, _IONBF, 0);
    const DriverResult result = AnalyzeBitmap(bitmapName, report);
    // A full disk shows only here: the report was cut short, so say so.
    const bool writeFailed = !result.complete || std::ferror(report) != 0;
    const bool closeFailed = std::fclose(report) != 0;
    if (writeFailed || closeFailed) return ReportOutcome::kNotWritten;
    return result.failure == Failure::kNone ? ReportOutcome::kFullReport : ReportOutcome::kErrorLine;
}

}  // namespace

void PrintBanner() {
    std::printf("\n");
    std::printf("*****         BMP BITMAP ANALYZER v1.0 (C90)         *****\n");
}

void PrintReportFileError(ReportOutcome outcome, const char* reportPath) {
    const char* shown = reportPath != nullptr ? reportPath : "(null)";
    switch (outcome) {
        case ReportOutcome::kNotCreated:
            std::printf("Error: Cannot create report file '%s'\n", shown);
            break;
        case ReportOutcome::kInputFile:
            std::printf("Error: Report file '%s' is the input file\n", shown);
            break;
        case ReportOutcome::kNotWritten:
            std::printf("Error: Cannot write report file '%s'\n", shown);
            break;
        case ReportOutcome::kFullReport:
        case ReportOutcome::kErrorLine:
            break;
    }
}

ReportOutcome WriteBitmapReport(const char16_t* bitmapPath, const char16_t* reportPath) {
    char* reportName = ConvertToNarrowPath(reportPath);
    PrintBanner();
    // Converted before the report is created, so that the report can be checked against it.
    char* bitmapName = ConvertToNarrowPath(bitmapPath);
    const ReportOutcome outcome = WriteToReportPath(bitmapName, reportName);
    PrintReportFileError(outcome, reportName);
    std::free(bitmapName);
    std::free(reportName);
    return outcome;
}

}  // namespace qbs

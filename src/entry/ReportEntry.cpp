#include "entry/ReportEntry.h"

#include <cstdio>
#include <cstdlib>

#include "entry/NarrowPath.h"
#include "entry/SameFile.h"
#include "report/AnalyzeBitmap.h"

namespace qbs {
namespace {

ReportOutcome WriteToReportPath(const char* bitmapName, const char* reportName) {
    if (reportName == nullptr) {
        std::printf("Error: Cannot create report file '%s'\n", "(null)");
        return ReportOutcome::kNotCreated;
    }
    if (IsSameFile(bitmapName, reportName)) {
        // Opening the report for writing would truncate the bitmap itself.
        std::printf("Error: Report file '%s' is the input file\n", reportName);
        return ReportOutcome::kInputFile;
    }
    std::FILE* report = std::fopen(reportName, "w");
    if (report == nullptr) {
        std::printf("Error: Cannot create report file '%s'\n", reportName);
        return ReportOutcome::kNotCreated;
    }
    // The report is built in memory and leaves in one write: an unbuffered stream spares the stat
    // call and the heap block that stdio takes for a buffer of its own.
    std::setvbuf(report, nullptr, _IONBF, 0);
    const DriverResult result = AnalyzeBitmap(bitmapName, report);
    // A full disk shows only here: the report was cut short, so say so.
    const bool writeFailed = !result.complete || std::ferror(report) != 0;
    const bool closeFailed = std::fclose(report) != 0;
    if (writeFailed || closeFailed) {
        std::printf("Error: Cannot write report file '%s'\n", reportName);
        return ReportOutcome::kNotWritten;
    }
    return result.failure == Failure::kNone ? ReportOutcome::kFullReport : ReportOutcome::kErrorLine;
}

}  // namespace

ReportOutcome WriteBitmapReport(const char16_t* bitmapPath, const char16_t* reportPath) {
    char* reportName = ConvertToNarrowPath(reportPath);
    std::printf("\n");
    std::printf("*****         BMP BITMAP ANALYZER v1.0 (C90)         *****\n");
    // Converted before the report is created, so that the report can be checked against it.
    char* bitmapName = ConvertToNarrowPath(bitmapPath);
    const ReportOutcome outcome = WriteToReportPath(bitmapName, reportName);
    std::free(bitmapName);
    std::free(reportName);
    return outcome;
}

}  // namespace qbs

// The frame of the text report: the title block a full report starts with and the closing rule it
// ends with, or the one error line of a report that failed. The writers below and the command,
// which replaces a file only when it holds one of its own reports, both read these texts here.
#ifndef QBS_REPORT_FRAME_H
#define QBS_REPORT_FRAME_H

#include "report/BitmapAnalysis.h"
#include "report/ReportText.h"

namespace qbs {

// The first four lines of a full report: an empty line and the title between two rules.
inline constexpr char kTitleBlock[] =
    "\n"
    "================================================================================\n"
    "                    BMP BITMAP ANALYZER - DETAILED REPORT\n"
    "================================================================================\n";
// The fifth line is this, the path, and a newline.
inline constexpr char kFileLineStart[] = "File: ";
// The last line of a full report, and an empty line.
inline constexpr char kClosingRule[] =
    "================================================================================\n\n";

// What an error line shows between its fixed start and end.
enum class ErrorValue {
    kNone,
    kPath,   // the path as given
    kMagic,  // the magic as four upper-case hexadecimal digits
};
struct ErrorLine {
    const char* start;
    ErrorValue value;
    const char* end;  // its newline included
};
// The line of each failure; kNone has none.
inline constexpr ErrorLine kErrorLines[] = {
    {"Error: Cannot open file '", ErrorValue::kPath, "'\n"},
    {"Error: Cannot read BMP file header\n", ErrorValue::kNone, ""},
    {"Error: File is not a valid BMP file (magic number: 0x", ErrorValue::kMagic, ")\n"},
    {"Error: Cannot read BMP info header\n", ErrorValue::kNone, ""},
};
const ErrorLine* ErrorLineOf(Failure failure);

void WriteTitleBlock(ReportText& report, const char* path);
void WriteClosingRule(ReportText& report);
// The one line of a report that failed, newline included.
void WriteErrorLine(ReportText& report, const BitmapAnalysis& analysis);

}  // namespace qbs

#endif

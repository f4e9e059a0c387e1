// Why a bitmap got no report, in words of one line: what a diagnostic or a check line says after
// the path. The system's own words where there are some.
#ifndef QBS_FAILURE_REASON_H
#define QBS_FAILURE_REASON_H

#include <string>

#include "report/BitmapAnalysis.h"
#include "report/ReportText.h"

namespace qbs {

// For kCannotOpen the system's message of the open's error ("No such file or directory",
// "Permission denied"), or "not a regular file"; for the other failures the text of the report's
// error line, without its "Error: " and newline. Empty for kNone.
std::string FailureReason(const BitmapAnalysis& analysis);
// The same into a text of the library's own, which takes no memory that cannot fail softly.
void AppendFailureReason(ReportText& out, const BitmapAnalysis& analysis);

// The failure as the data formats name it: "cannot_open", "cannot_read_file_header",
// "not_a_bitmap", "cannot_read_info_header"; "" for kNone.
const char* FailureKindName(Failure failure);

}  // namespace qbs

#endif

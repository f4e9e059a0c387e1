// Why a bitmap got no report, in words of one line: what a diagnostic or a check line says after
// the path. The system's own words where there are some.
#ifndef QBS_FAILURE_REASON_H
#define QBS_FAILURE_REASON_H

#include <string>

#include "report/BitmapAnalysis.h"

namespace qbs {

// For kCannotOpen the system's message of the open's error ("No such file or directory",
// "Permission denied"), or "not a regular file"; for the other failures the text of the report's
// error line, without its "Error: " and newline. Empty for kNone.
std::string FailureReason(const BitmapAnalysis& analysis);

}  // namespace qbs

#endif

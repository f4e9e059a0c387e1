// The renderings of one analysis besides the text report: a JSON Lines object, a CSV row and the
// line of a check. Each is a view of the same record the text report is written from.
#ifndef QBS_DATA_FORMATS_H
#define QBS_DATA_FORMATS_H

#include "report/BitmapAnalysis.h"
#include "report/ReportText.h"

namespace qbs {

// One compact object and a newline.
void WriteJsonLine(ReportText& out, const BitmapAnalysis& analysis);

// RFC 4180: the header row, then one row per bitmap, each ending in CR LF.
void WriteCsvHeader(ReportText& out);
void WriteCsvRow(ReportText& out, const BitmapAnalysis& analysis);

// How a check line ends its path: with ": " after the path in its one-line form, or, for
// `--print0`, with a NUL byte after the path as stored.
enum class CheckPath { kShown, kNulTerminated };

// "PATH: ok", "PATH: warning: " or "PATH: error: " and the anomalies, or, for a bitmap without a
// verdict (report/Verdict.h), "PATH: failed: " and the error line's text after its "Error: ", in
// its one-line form; "PATH\0ok" and so on with kNulTerminated.
void WriteCheckLine(ReportText& out, const BitmapAnalysis& analysis,
                    CheckPath form = CheckPath::kShown);

// A bitmap passes the check when it has a verdict better than failOn.
bool PassesCheck(const BitmapAnalysis& analysis, Severity failOn = Severity::kError);

}  // namespace qbs

#endif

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

// "PATH: ok", "PATH: warning: " or "PATH: error: " and the anomalies, or, for a bitmap without a
// verdict (report/Verdict.h), "PATH: failed: " and the error line's text after its "Error: "; the
// path (and the message) in their one-line form.
void WriteCheckLine(ReportText& out, const BitmapAnalysis& analysis);

// A bitmap passes the check when it has a verdict better than failOn.
bool PassesCheck(const BitmapAnalysis& analysis, Severity failOn = Severity::kError);

}  // namespace qbs

#endif

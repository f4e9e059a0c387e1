// The verdict on a bitmap that JSON's and CSV's severity and the check line give: the worst
// severity of the codes that hold. Some bitmaps whose report failed have one too: those whose
// header could still be read as it declares itself, and OS/2 arrays by the bitmaps they hold.
#ifndef QBS_VERDICT_H
#define QBS_VERDICT_H

#include "report/BitmapAnalysis.h"

namespace qbs {

// A full report, or a failed one with its header read as declared (a bitmap of a few pixels
// whose header is shorter than the 40 bytes the report reads), or an OS/2 bitmap array that
// holds a bitmap.
bool HasVerdict(const BitmapAnalysis& analysis);

// The codes judged: those of the bitmap, and of each bitmap an array holds.
AnomalySet VerdictCodes(const BitmapAnalysis& analysis);

// The worst severity of VerdictCodes; kOk for none.
Severity Verdict(const BitmapAnalysis& analysis);

}  // namespace qbs

#endif

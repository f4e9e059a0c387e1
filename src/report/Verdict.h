// The verdict on a bitmap that JSON's and CSV's severity and the check line give: the worst
// severity of the codes that hold. A bitmap whose report failed has one too when its header could
// still be read as it declares itself.
#ifndef QBS_VERDICT_H
#define QBS_VERDICT_H

#include "report/BitmapAnalysis.h"

namespace qbs {

// A full report, or a failed one with its header read as declared (a bitmap of a few pixels
// whose header is shorter than the 40 bytes the report reads).
bool HasVerdict(const BitmapAnalysis& analysis);

// The codes judged: those of the bitmap.
AnomalySet VerdictCodes(const BitmapAnalysis& analysis);

// The worst severity of VerdictCodes; kOk for none.
Severity Verdict(const BitmapAnalysis& analysis);

}  // namespace qbs

#endif

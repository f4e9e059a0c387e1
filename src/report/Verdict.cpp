#include "report/Verdict.h"

namespace qbs {

bool HasVerdict(const BitmapAnalysis& analysis) {
    return analysis.failure == Failure::kNone || analysis.hasDeclaredHeader;
}

AnomalySet VerdictCodes(const BitmapAnalysis& analysis) { return analysis.anomalies; }

Severity Verdict(const BitmapAnalysis& analysis) { return WorstSeverity(VerdictCodes(analysis)); }

}  // namespace qbs

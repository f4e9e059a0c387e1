/*
 * Judges a bitmap by the union of its own and its members' codes.
 */
#include "report/Verdict.h"

namespace qbs {

bool HasVerdict(const BitmapAnalysis& analysis) {
    return analysis.failure == Failure::kNone || analysis.hasDeclaredHeader ||
           !analysis.members.empty();
}

AnomalySet VerdictCodes(const BitmapAnalysis& analysis) {
    AnomalySet codes = analysis.anomalies;
    // Goes one level deep: a member's own members add nothing.
    for (const BitmapAnalysis& member : analysis.members) codes |= member.anomalies;
    return codes;
}

// A failed bitmap without codes also gives kOk, so ask HasVerdict first.
Severity Verdict(const BitmapAnalysis& analysis) { return WorstSeverity(VerdictCodes(analysis)); }

}  // namespace qbs

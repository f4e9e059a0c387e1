// The analysis handle: one reading of a bitmap, every rendering chosen made from it at once, and
// the picture. Nothing in it changes after it is made, so several threads may read it.
#ifndef QBS_ANALYSIS_ANALYSIS_H
#define QBS_ANALYSIS_ANALYSIS_H

#include <cstddef>

#include "QuorlinBMPStatsAnalysis.h"
#include "analysis/Picture.h"
#include "report/BitmapAnalysis.h"
#include "report/ReportText.h"

namespace qbs {

// The texts an analysis holds, each with a NUL after it, one after the other.
enum TextIndex {
    kText,
    kTextView,
    kJson,
    kCsvRow,
    kCheck,
    kCheckNul,
    kCsvHeader,
    kFailureReason,
    kTextCount
};

}  // namespace qbs

struct qbs_analysis {
    qbs::BitmapAnalysis record;  // its path is name
    char* name = nullptr;        // owned
    bool anomaliesFound = false;
    std::size_t codeCount = 0;
    const char* codes[qbs::kAnomalyCount] = {};
    qbs::ReportText texts;
    bool made[qbs::kTextCount] = {};
    std::size_t start[qbs::kTextCount] = {};
    std::size_t length[qbs::kTextCount] = {};
    qbs::Picture picture;
};

namespace qbs {

// A new analysis for the name given (copied), or null when memory ran out.
qbs_analysis* NewAnalysis(const char* name);
// After the reading: the verdict's codes, the renderings chosen and the picture's state.
qbs_status FinishAnalysis(qbs_analysis& analysis, const qbs_options& options);

}  // namespace qbs

#endif

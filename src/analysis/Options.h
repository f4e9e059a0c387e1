// The options handle of the analysis library, and what the core reads for them.
#ifndef QBS_ANALYSIS_OPTIONS_H
#define QBS_ANALYSIS_OPTIONS_H

#include "QuorlinBMPStatsAnalysis.h"
#include "report/BitmapAnalysis.h"

struct qbs_options {
    bool headersOnly = false;
    unsigned renderings = QBS_RENDER_ALL;
    qbs_picture_mode picture = QBS_PICTURE_NONE;
    void* buffer = nullptr;
    size_t capacity = 0;
    uint64_t pixelLimit = QBS_DEFAULT_PIXEL_LIMIT;
    bool anyFile = false;
    bool markPastPalette = false;
    uint8_t pastPalette[4] = {};
};

namespace qbs {

// What a null options pointer stands for.
const qbs_options& DefaultOptions();

// The anomalies are looked for (and so the verdict is known) for every rendering but the text
// report, and wherever a picture is wanted: both need the header as declared.
bool FindsAnomalies(const qbs_options& options);

// The core's reading for the renderings and the picture chosen: no more than they need, as
// bmpreport reads for each of its formats. sink receives the picture, if one is wanted.
AnalysisOptions CoreOptions(const qbs_options& options, RowSink* sink);

}  // namespace qbs

#endif

// The options handle of the analysis library, and what the core reads for them.
#ifndef QBS_ANALYSIS_OPTIONS_H
#define QBS_ANALYSIS_OPTIONS_H

#include "QuorlinBMPStatsAnalysis.h"
#include "analysis/DecodePool.h"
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
    uint32_t decodeThreads = 1;  // at most kMaxBandThreads
    // Made by the first analysis that decodes in bands; the analyses take the options as const.
    mutable qbs::OptionsPool pool;
};

namespace qbs {

// What a null options pointer stands for.
const qbs_options& DefaultOptions();

// Every rendering qbs_options_set_renderings takes.
constexpr unsigned kChosenRenderings = QBS_RENDER_ALL | QBS_RENDER_CHECK_NUL | QBS_RENDER_TEXT_VIEW;

// The pixels are decoded (unless headers only) for every rendering but the text report and the
// text view, and wherever a picture is wanted.
bool DecodesPixels(const qbs_options& options);

// The core's reading for the renderings and the picture chosen: no more than they need, as
// bmpreport reads for each of its formats. sink receives the picture, if one is wanted; threads
// are lent to the decoder when the options ask for more than one.
AnalysisOptions CoreOptions(const qbs_options& options, RowSink* sink, DecodeThreads* threads);

}  // namespace qbs

#endif

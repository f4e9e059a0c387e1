/*
 * Holds the setters of the C interface and turns the options they fill into the settings the core
 * reads by. A setter checks its arguments before it writes, so a refused call leaves the options
 * as they were. CoreOptions then derives from the renderings, the picture mode and the
 * headers-only flag what one analysis has to read. Where the caller passed no options, the
 * analyses use the shared DefaultOptions.
 */
#include "analysis/Options.h"

#include <new>

#include "decode/Bands.h"

namespace qbs {

// Built on the first call and shared by all analyses given no options, its mutable pool included.
const qbs_options& DefaultOptions() {
    static const qbs_options defaults;
    return defaults;
}

// Headers only is left out of this test: CoreOptions applies it later, since JSON without pixels
// still needs the declared header and the length.
bool DecodesPixels(const qbs_options& options) {
    return (options.renderings & (QBS_RENDER_JSON | QBS_RENDER_CSV | QBS_RENDER_CHECK |
                                  QBS_RENDER_CHECK_NUL)) != 0 ||
           options.picture != QBS_PICTURE_NONE;
}

AnalysisOptions CoreOptions(const qbs_options& options, RowSink* sink, DecodeThreads* threads) {
    AnalysisOptions core;
    // The anomalies, and so the verdict, need the header as declared and the file's length; the
    // text view needs the header as declared to say what it declares.
    core.readDeclaredHeader =
        DecodesPixels(options) || (options.renderings & QBS_RENDER_TEXT_VIEW) != 0;
    core.measureLength = core.readDeclaredHeader;
    core.decodePixels = DecodesPixels(options) && !options.headersOnly;
    core.regularFilesOnly = !options.anyFile;
    // A check line shows none of the color statistics, nor does a picture; of the decoded
    // picture's, only JSON and CSV show any.
    core.sampleStatistics = (options.renderings & (QBS_RENDER_TEXT | QBS_RENDER_TEXT_VIEW |
                                                   QBS_RENDER_JSON | QBS_RENDER_CSV)) != 0;
    core.decodedStatistics = (options.renderings & (QBS_RENDER_JSON | QBS_RENDER_CSV)) != 0;
    if (options.picture != QBS_PICTURE_NONE) {
        core.pixelSink = sink;
        core.pixelSinkLimit = options.pixelLimit;
    }
    // A single thread leaves the core's own default in place; the lent threads are passed on from
    // two up.
    if (options.decodeThreads > 1) core.decodeThreads = threads;
    return core;
}

}  // namespace qbs

extern "C" {

// The nothrow form turns a failed allocation into a status, as no exception may cross the C
// interface.
qbs_status qbs_options_new(qbs_options** options) {
    if (options == nullptr) return QBS_ERROR_INVALID_ARGUMENT;
    *options = new (std::nothrow) qbs_options;
    return *options != nullptr ? QBS_OK : QBS_ERROR_OUT_OF_MEMORY;
}

void qbs_options_free(qbs_options* options) { delete options; }

qbs_status qbs_options_set_headers_only(qbs_options* options, int headers_only) {
    if (options == nullptr) return QBS_ERROR_INVALID_ARGUMENT;
    options->headersOnly = headers_only != 0;
    return QBS_OK;
}

// One bit outside kChosenRenderings refuses the whole value; 0 is accepted and chooses no
// rendering.
qbs_status qbs_options_set_renderings(qbs_options* options, unsigned renderings) {
    if (options == nullptr || (renderings & ~qbs::kChosenRenderings) != 0) {
        return QBS_ERROR_INVALID_ARGUMENT;
    }
    options->renderings = renderings;
    return QBS_OK;
}

qbs_status qbs_options_set_picture(qbs_options* options, qbs_picture_mode mode) {
    if (options == nullptr) return QBS_ERROR_INVALID_ARGUMENT;
    switch (mode) {
        case QBS_PICTURE_NONE:
        case QBS_PICTURE_ALLOCATE:
            break;
        case QBS_PICTURE_BUFFER:
            // Only together with its buffer.
            if (options->picture != QBS_PICTURE_BUFFER) return QBS_ERROR_INVALID_ARGUMENT;
            break;
        default:
            return QBS_ERROR_INVALID_ARGUMENT;
    }
    // Buffer and capacity stay stored when another mode is chosen, but only
    // qbs_options_set_picture_buffer leads back to buffer mode.
    options->picture = mode;
    return QBS_OK;
}

// A null buffer passes with capacity 0. The size is compared once the picture is known: 2 by 2
// pixels need 16 bytes.
qbs_status qbs_options_set_picture_buffer(qbs_options* options, void* rgba, size_t capacity) {
    if (options == nullptr || (rgba == nullptr && capacity != 0)) return QBS_ERROR_INVALID_ARGUMENT;
    options->picture = QBS_PICTURE_BUFFER;
    options->buffer = rgba;
    options->capacity = capacity;
    return QBS_OK;
}

qbs_status qbs_options_set_pixel_limit(qbs_options* options, uint64_t pixels) {
    if (options == nullptr) return QBS_ERROR_INVALID_ARGUMENT;
    options->pixelLimit = pixels;
    return QBS_OK;
}

qbs_status qbs_options_set_any_file(qbs_options* options, int any_file) {
    if (options == nullptr) return QBS_ERROR_INVALID_ARGUMENT;
    options->anyFile = any_file != 0;
    return QBS_OK;
}

qbs_status qbs_options_set_decode_threads(qbs_options* options, unsigned threads) {
    if (options == nullptr || threads == 0) return QBS_ERROR_INVALID_ARGUMENT;
    options->decodeThreads = threads < qbs::kMaxBandThreads ? threads : qbs::kMaxBandThreads;
    return QBS_OK;
}

qbs_status qbs_options_set_past_palette_color(qbs_options* options, const uint8_t* rgba) {
    if (options == nullptr) return QBS_ERROR_INVALID_ARGUMENT;
    // Null turns the marking off and zeroes the color; otherwise the four bytes are copied, so the
    // caller's array may go away.
    options->markPastPalette = rgba != nullptr;
    for (int i = 0; i < 4; ++i) options->pastPalette[i] = rgba != nullptr ? rgba[i] : 0;
    return QBS_OK;
}

}  // extern "C"

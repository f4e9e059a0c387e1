/*
 * Builds an analysis handle and answers the C interface's questions about it. NewAnalysis makes
 * the handle with its own copy of the name; once the record has been filled, FinishAnalysis lists
 * its anomaly codes, writes each chosen rendering into one shared buffer and settles the picture.
 * The qbs_analysis_ functions then only look things up: they take a const handle and render
 * nothing anew. The texts they hand out point into the handle, so they end with qbs_analysis_free.
 */
#include "analysis/Analysis.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "analysis/Options.h"
#include "render/DataFormats.h"
#include "report/FailureReason.h"
#include "report/ReportSections.h"
#include "report/Verdict.h"

namespace qbs {
namespace {

// Adds one text, made by write(texts), and its NUL.
template <typename Write>
void MakeText(qbs_analysis& analysis, TextIndex index, Write write) {
    ReportText& texts = analysis.texts;
    // Kept as an offset, not a pointer, so that it still holds if the buffer moves as later texts
    // are added. A text of 10 bytes at 0 has its NUL at 10, and the next text starts at 11.
    analysis.start[index] = texts.size();
    write(texts);
    // Measured before the NUL is added, so the length leaves it out.
    analysis.length[index] = texts.size() - analysis.start[index];
    texts.Append("", 1);
    // Tells an empty text from one that was never written; a length of 0 could not.
    analysis.made[index] = true;
}

}  // namespace

qbs_analysis* NewAnalysis(const char* name) {
    qbs_analysis* analysis = new (std::nothrow) qbs_analysis;
    if (analysis == nullptr) return nullptr;
    const std::size_t size = std::strlen(name) + 1;
    // From malloc, so qbs_analysis_free gives it back with free, apart from the delete of the
    // handle.
    analysis->name = static_cast<char*>(std::malloc(size));
    if (analysis->name == nullptr) {
        delete analysis;
        return nullptr;
    }
    std::memcpy(analysis->name, name, size);
    return analysis;
}

qbs_status FinishAnalysis(qbs_analysis& analysis, const qbs_options& options) {
    const BitmapAnalysis& record = analysis.record;
    // The report's sections leave out quietly what they had no memory for; the record would
    // then be wrong, so there is none.
    if (record.palette.outOfMemory || record.sample.outOfMemory || record.membersOutOfMemory) {
        return QBS_ERROR_OUT_OF_MEMORY;
    }
    // With neither a declared header nor members there is nothing to judge, and
    // qbs_analysis_verdict answers QBS_ERROR_NOT_ANALYZED unless the record counts as failed.
    analysis.anomaliesFound = record.hasDeclaredHeader || !record.members.empty();
    // The codes the verdict judges: an array's are those of the bitmaps it holds.
    const AnomalySet codes = VerdictCodes(record);
    // Codes are packed in the order of the enum: if only anomalies 2 and 5 are present, they land
    // in codes[0] and codes[1] and codeCount is 2. Each is added at most once, so the array cannot
    // overflow as long as codeCount starts at 0; a handle is therefore finished only once.
    for (uint32_t i = 0; i < kAnomalyCount; ++i) {
        const Anomaly anomaly = static_cast<Anomaly>(i);
        if (Contains(codes, anomaly)) {
            analysis.codes[analysis.codeCount++] = AnomalyCode(anomaly);
        }
    }
    const unsigned chosen = options.renderings;
    if (chosen & QBS_RENDER_TEXT) {
        MakeText(analysis, kText, [&](ReportText& out) { WriteTextReport(out, record); });
    }
    if (chosen & QBS_RENDER_JSON) {
        MakeText(analysis, kJson, [&](ReportText& out) { WriteJsonLine(out, record); });
    }
    // One choice makes two texts, so the header line can be asked for apart from the row.
    if (chosen & QBS_RENDER_CSV) {
        MakeText(analysis, kCsvHeader, [](ReportText& out) { WriteCsvHeader(out); });
        MakeText(analysis, kCsvRow, [&](ReportText& out) { WriteCsvRow(out, record); });
    }
    if (chosen & QBS_RENDER_CHECK) {
        MakeText(analysis, kCheck, [&](ReportText& out) { WriteCheckLine(out, record); });
    }
    // Made whatever renderings were chosen, since qbs_analysis_failure_reason has its own way to
    // it.
    if (record.failure != Failure::kNone) {
        MakeText(analysis, kFailureReason,
                 [&](ReportText& out) { AppendFailureReason(out, record); });
    }
    // MakeText returns nothing, so this one check stands for all the texts above; the picture is
    // finished only when they succeeded.
    if (analysis.texts.failed()) return QBS_ERROR_OUT_OF_MEMORY;
    analysis.picture.Finish(options, record);
    return QBS_OK;
}

}  // namespace qbs

using qbs::TextIndex;

namespace {

// Null for a text that was not made; otherwise the text runs to its own NUL, not to the end of the
// shared buffer.
const char* Text(const qbs_analysis& analysis, TextIndex index) {
    return analysis.made[index] ? analysis.texts.data() + analysis.start[index] : nullptr;
}

}  // namespace

extern "C" {

void qbs_analysis_free(qbs_analysis* analysis) {
    if (analysis == nullptr) return;
    std::free(analysis->name);
    delete analysis;
}

qbs_status qbs_analysis_verdict(const qbs_analysis* analysis, qbs_verdict* verdict) {
    if (analysis == nullptr || verdict == nullptr) return QBS_ERROR_INVALID_ARGUMENT;
    // As the check line: some bitmaps whose report failed are judged all the same.
    if (!qbs::HasVerdict(analysis->record)) {
        *verdict = QBS_VERDICT_FAILED;
        // A failed record is an answer, not an error of the call, hence QBS_OK.
        return QBS_OK;
    }
    if (!analysis->anomaliesFound) return QBS_ERROR_NOT_ANALYZED;
    // There is no default: a severity added later needs its case here, or the caller's verdict
    // stays unwritten.
    switch (qbs::Verdict(analysis->record)) {
        case qbs::Severity::kOk: *verdict = QBS_VERDICT_OK; break;
        case qbs::Severity::kWarning: *verdict = QBS_VERDICT_WARNING; break;
        case qbs::Severity::kError: *verdict = QBS_VERDICT_ERROR; break;
    }
    return QBS_OK;
}

size_t qbs_analysis_code_count(const qbs_analysis* analysis) {
    return analysis != nullptr ? analysis->codeCount : 0;
}

const char* qbs_analysis_code(const qbs_analysis* analysis, size_t index) {
    if (analysis == nullptr || index >= analysis->codeCount) return nullptr;
    return analysis->codes[index];
}

const char* qbs_analysis_failure_kind(const qbs_analysis* analysis) {
    if (analysis == nullptr || analysis->record.failure == qbs::Failure::kNone) return nullptr;
    return qbs::FailureKindName(analysis->record.failure);
}

const char* qbs_analysis_failure_reason(const qbs_analysis* analysis) {
    return analysis != nullptr ? Text(*analysis, qbs::kFailureReason) : nullptr;
}

int qbs_analysis_open_error(const qbs_analysis* analysis) {
    if (analysis == nullptr || analysis->record.failure != qbs::Failure::kCannotOpen) return 0;
    // A code that is not positive is reported as 0, the same answer as for an analysis that did
    // not fail to open.
    return analysis->record.openError > 0 ? analysis->record.openError : 0;
}

qbs_status qbs_analysis_render(const qbs_analysis* analysis, unsigned rendering, const char** text,
                               size_t* length) {
    if (analysis == nullptr || text == nullptr || length == nullptr) {
        return QBS_ERROR_INVALID_ARGUMENT;
    }
    TextIndex index;
    // Takes a single rendering, not a mask of several as the options do.
    switch (rendering) {
        case QBS_RENDER_TEXT: index = qbs::kText; break;
        case QBS_RENDER_JSON: index = qbs::kJson; break;
        case QBS_RENDER_CSV: index = qbs::kCsvRow; break;
        case QBS_RENDER_CHECK: index = qbs::kCheck; break;
        case QBS_RENDER_CSV_HEADER: index = qbs::kCsvHeader; break;
        default: return QBS_ERROR_INVALID_ARGUMENT;
    }
    *text = Text(*analysis, index);
    *length = analysis->length[index];
    // A rendering that was not chosen gives a null text and a length of 0 along with this status.
    return *text != nullptr ? QBS_OK : QBS_ERROR_NOT_ANALYZED;
}

qbs_status qbs_csv_header(char* buffer, size_t capacity, size_t* length) {
    if (length == nullptr || (buffer == nullptr && capacity != 0)) {
        return QBS_ERROR_INVALID_ARGUMENT;
    }
    qbs::ReportText header;
    qbs::WriteCsvHeader(header);
    if (header.failed()) return QBS_ERROR_OUT_OF_MEMORY;
    *length = header.size();
    // The length is already set, so a call with a null buffer and capacity 0 learns the size. It
    // leaves out the NUL, which needs room too: a header of 100 bytes takes a capacity of at least
    // 101.
    if (capacity <= header.size()) return QBS_ERROR_BUFFER_TOO_SMALL;
    std::memcpy(buffer, header.data(), header.size() + 1);
    return QBS_OK;
}

qbs_status qbs_analysis_picture(const qbs_analysis* analysis, const uint8_t** rgba,
                                uint32_t* width, uint32_t* height) {
    if (analysis == nullptr || rgba == nullptr || width == nullptr || height == nullptr) {
        return QBS_ERROR_INVALID_ARGUMENT;
    }
    const qbs::Picture& picture = analysis->picture;
    *rgba = picture.pixels();
    *width = picture.width();
    *height = picture.height();
    // The three outputs are written whatever the status, so the caller must look at it before
    // using them.
    return picture.status();
}

qbs_status qbs_analysis_palette(const qbs_analysis* analysis, const uint8_t** rgb,
                                uint32_t* count) {
    if (analysis == nullptr || rgb == nullptr || count == nullptr) {
        return QBS_ERROR_INVALID_ARGUMENT;
    }
    *rgb = nullptr;
    *count = 0;
    const qbs::BitmapAnalysis& record = analysis->record;
    if (!record.hasDecoded) return QBS_ERROR_NOT_ANALYZED;
    // PaletteColor is three bytes, red first, with nothing between entries.
    static_assert(sizeof(qbs::PaletteColor) == 3, "palette entries are packed");
    *count = record.decoderPaletteColors;
    // Entry i starts at byte 3 * i, so entry 2 is bytes 6 to 8. An empty palette leaves the
    // pointer null and still returns QBS_OK.
    if (*count > 0) *rgb = &record.decoderPalette[0].red;
    return QBS_OK;
}

}  // extern "C"

// The analyses, one for each kind of source: a path, bytes in memory, a caller's stream, standard
// input and a file the caller opened (or could not open). Each reads the bitmap once into a new
// analysis and makes its renderings.
#include <cerrno>
#include <type_traits>

#include "analysis/Analysis.h"
#include "analysis/DecodePool.h"
#include "analysis/Options.h"
#include "analysis/PastPalette.h"
#include "analysis/ReaderSource.h"
#include "bitmap/BitmapFile.h"
#include "bitmap/ByteSource.h"

#if defined(_WIN32)
#include <windows.h>

#include "analysis/WidePath.h"
#endif

// qbs_analyze_descriptor hands the caller's value straight to BitmapStream::Borrow, without a
// conversion.
static_assert(std::is_same<qbs_descriptor, qbs::NativeFile>::value,
              "a caller's descriptor is what the bitmap stream borrows");
// qbs_analyze_open_error passes the caller's error number on unchanged, so both sides must use the
// same value for this case.
static_assert(QBS_NOT_A_REGULAR_FILE == qbs::kNotRegularFile,
              "the open error of a file that is no regular file is the core's");

namespace qbs {
namespace {

// A source that cannot be read again: its pixels past the palette stay black.
struct ReadOnce {
    qbs_status operator()(qbs_analysis&, const qbs_options&) const { return QBS_OK; }
};

// Makes the analysis: read(core, record) fills its record with the core's reading and returns
// QBS_OK, or the error that stops it; mark(analysis, options), for a source that can be read
// again, marks the picture's pixels past the palette.
template <typename Read, typename Mark = ReadOnce>
qbs_status Analyze(const char* name, const qbs_options* given, qbs_analysis** out, Read read,
                   Mark mark = Mark()) {
    if (out == nullptr) return QBS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    // Checked only after the result has been cleared, so a failure from here on leaves the caller
    // with null.
    if (name == nullptr) return QBS_ERROR_INVALID_ARGUMENT;
    const qbs_options& options = given != nullptr ? *given : DefaultOptions();
    qbs_analysis* analysis = NewAnalysis(name);
    if (analysis == nullptr) return QBS_ERROR_OUT_OF_MEMORY;
    // Prepare keeps only the addresses of the options and the record. It must come before the
    // reading, because the first row that arrives makes the picture look up its size and buffer
    // through them.
    analysis->picture.Prepare(options, analysis->record);
    // CoreOptions may hand the address of this object to the core, so it has to outlive the call
    // of read.
    PoolThreads threads(options.pool, options.decodeThreads);
    qbs_status status = read(CoreOptions(options, &analysis->picture, &threads), analysis->record,
                             analysis->name);
    if (status == QBS_OK) status = FinishAnalysis(*analysis, options);
    // Marking comes after FinishAnalysis because the picture's status becomes QBS_OK only in
    // Picture::Finish, and both HasPastPalette and Paint depend on that status.
    if (status == QBS_OK && options.markPastPalette &&
        HasPastPalette(analysis->record, analysis->picture)) {
        status = mark(*analysis, options);
    }
    // An error in reading, finishing or marking discards the whole analysis. A file that could not
    // be opened does not come here for that reason: its failure is noted in the record and the
    // reading returns QBS_OK.
    if (status != QBS_OK) {
        qbs_analysis_free(analysis);
        return status;
    }
    *out = analysis;
    return QBS_OK;
}

// A source that is no file, read as the bitmap stream reads one.
qbs_status AnalyzeSource(ByteSource& source, const AnalysisOptions& core, BitmapAnalysis& record,
                         const char* name) {
    BitmapStream bitmap;
    bitmap.OpenSource(source);
    AnalyzeOpenBitmap(bitmap, name, core, record);
    // The outcome goes into the record, so there is no status to pass on. Whether a caller's
    // stream failed is asked of the source itself, in qbs_analyze_reader.
    return QBS_OK;
}

// Reads the source again to mark the picture's pixels past the palette.
qbs_status MarkSource(ByteSource& source, qbs_analysis& analysis, const qbs_options& options) {
    // A new bitmap stream starts over on a source the caller has just made; the record of the
    // first reading supplies what the decoder needs.
    BitmapStream bitmap;
    bitmap.OpenSource(source);
    MarkPastPalette(bitmap, analysis.record, options.pastPalette, analysis.picture);
    return QBS_OK;
}

}  // namespace
}  // namespace qbs

using qbs::AnalysisOptions;
using qbs::BitmapAnalysis;

extern "C" {

qbs_status qbs_analyze_path(const char* path, const qbs_options* options,
                            qbs_analysis** analysis) {
    return qbs::Analyze(path, options, analysis,
                        [](const AnalysisOptions& core, BitmapAnalysis& record, const char* name) {
#if defined(_WIN32)
        // Through the wide file API, so that the name reaches the file system whole whatever
        // the ANSI code page.
        wchar_t* wide = qbs::WidenUtf8(name);
        // Returned from the lambda, this status makes Analyze release the new analysis.
        if (wide == nullptr) return QBS_ERROR_OUT_OF_MEMORY;
        qbs::AnalyzeWidePath(wide, name, core, record);
        qbs::FreeWide(wide);
#else
        qbs::AnalyzeBitmapFile(name, core, record);
#endif
        return QBS_OK;
    });
}

#if defined(_WIN32)
qbs_status qbs_analyze_path_w(const wchar_t* path, const qbs_options* options,
                              qbs_analysis** analysis) {
    if (path == nullptr) return QBS_ERROR_INVALID_ARGUMENT;
    char* name = qbs::NarrowToUtf8(path);
    if (name == nullptr) return QBS_ERROR_OUT_OF_MEMORY;
    // The UTF-8 name is only what the record shows. The file is opened by the original path, so an
    // unpaired surrogate, which the name replaces by U+FFFD, does not change which file is meant.
    const qbs_status status = qbs::Analyze(
        name, options, analysis,
        [path](const AnalysisOptions& core, BitmapAnalysis& record, const char* shown) {
            qbs::AnalyzeWidePath(path, shown, core, record);
            return QBS_OK;
        });
    // Released only now, as Analyze works with the name until it returns.
    qbs::FreeNarrow(name);
    return status;
}
#endif

qbs_status qbs_analyze_bytes(const char* name, const void* bytes, size_t size,
                             const qbs_options* options, qbs_analysis** analysis) {
    // Null with size 0 is let through and analysed as an empty source. The result is cleared here
    // because Analyze, which would do it, is not reached.
    if (bytes == nullptr && size != 0) {
        if (analysis != nullptr) *analysis = nullptr;
        return QBS_ERROR_INVALID_ARGUMENT;
    }
    return qbs::Analyze(
        name, options, analysis,
        [bytes, size](const AnalysisOptions& core, BitmapAnalysis& record, const char* shown) {
            qbs::MemorySource source(bytes, size);
            return qbs::AnalyzeSource(source, core, record, shown);
        },
        [bytes, size](qbs_analysis& made, const qbs_options& chosen) {
            // Marking takes a second source over the same bytes, so they must stay valid and
            // unchanged until the call returns.
            qbs::MemorySource source(bytes, size);
            return qbs::MarkSource(source, made, chosen);
        });
}

qbs_status qbs_analyze_reader(const char* name, const qbs_reader* reader,
                              const qbs_options* options, qbs_analysis** analysis) {
    // Only read is required; ReaderSource copes with a null seek or length.
    if (reader == nullptr || reader->read == nullptr) {
        if (analysis != nullptr) *analysis = nullptr;
        return QBS_ERROR_INVALID_ARGUMENT;
    }
    return qbs::Analyze(
        name, options, analysis,
        [reader](const AnalysisOptions& core, BitmapAnalysis& record, const char* shown) {
            qbs::ReaderSource source(*reader);
            qbs::AnalyzeSource(source, core, record, shown);
            // An error of the stream outweighs whatever was read before it: the caller gets the
            // status and no analysis.
            return source.failed() ? QBS_ERROR_READ_FAILED : QBS_OK;
        },
        [reader](qbs_analysis& made, const qbs_options& chosen) {
            // A stream without seek has been used up by the first reading. That is no error: the
            // picture is kept with those pixels black. A length function is asked for as well.
            if (reader->seek == nullptr || reader->length == nullptr) return QBS_OK;
            qbs::ReaderSource source(*reader);
            const qbs_status status = qbs::MarkSource(source, made, chosen);
            // An error during the second reading also costs the caller the analysis, although the
            // first reading succeeded.
            return source.failed() ? QBS_ERROR_READ_FAILED : status;
        });
}

qbs_status qbs_analyze_descriptor(const char* name, qbs_descriptor file,
                                  const qbs_options* options, qbs_analysis** analysis) {
#if defined(_WIN32)
    // Windows functions report a missing handle in two ways: CreateFile returns
    // INVALID_HANDLE_VALUE, others return null.
    const bool invalid = file == nullptr || file == INVALID_HANDLE_VALUE;
#else
    const bool invalid = file < 0;
#endif
    if (invalid) {
        if (analysis != nullptr) *analysis = nullptr;
        return QBS_ERROR_INVALID_ARGUMENT;
    }
    return qbs::Analyze(name, options, analysis,
                        [file](const AnalysisOptions& core, BitmapAnalysis& record, const char* shown) {
        qbs::BitmapStream bitmap;
        int error = 0;
        // A descriptor that cannot be borrowed still yields an analysis, with the error in its
        // record and QBS_OK as the status.
        if (!bitmap.Borrow(file, &error)) {
            qbs::NoteOpenFailure(shown, error, record);
        } else {
            qbs::AnalyzeOpenBitmap(bitmap, shown, core, record);
        }
        return QBS_OK;
    });
}

// Nothing is read, so the core's options go unused. The record takes the failure and then runs
// through the same finishing as any other, which lets a caller who opens files itself report them
// alike.
qbs_status qbs_analyze_open_error(const char* name, int error, const qbs_options* options,
                                  qbs_analysis** analysis) {
    return qbs::Analyze(name, options, analysis,
                        [error](const AnalysisOptions&, BitmapAnalysis& record, const char* shown) {
        qbs::NoteOpenFailure(shown, error, record);
        return QBS_OK;
    });
}

qbs_status qbs_analyze_standard_input(const char* name, const qbs_options* options,
                                      qbs_analysis** analysis) {
    return qbs::Analyze(name, options, analysis,
                        [](const AnalysisOptions& core, BitmapAnalysis& record, const char* shown) {
        qbs::BitmapStream bitmap;
        int error = 0;
        // As with a descriptor, a failure to open becomes part of the record and not of the
        // returned status.
        if (!bitmap.OpenStandardInput(&error)) {
            qbs::NoteOpenFailure(shown, error, record);
        } else {
            qbs::AnalyzeOpenBitmap(bitmap, shown, core, record);
        }
        return QBS_OK;
    });
}

}  // extern "C"

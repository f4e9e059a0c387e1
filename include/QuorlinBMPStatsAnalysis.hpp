// QuorlinBMPStats analysis for C++17: the C interface of QuorlinBMPStatsAnalysis.h with handles
// that free themselves and texts as std::string_view. Header-only; it throws nothing itself (a
// path or name given as a std::string_view is copied to end in a NUL, which may allocate).
//
//     quorlinbmpstats::Analysis analysis = quorlinbmpstats::Analysis::OfPath("picture.bmp");
//     if (!analysis) std::cerr << analysis.message() << '\n';
//     else std::cout << analysis.Json();
#ifndef QUORLINBMPSTATS_ANALYSIS_HPP
#define QUORLINBMPSTATS_ANALYSIS_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "QuorlinBMPStatsAnalysis.h"

namespace quorlinbmpstats {

// Options of one or many analyses. A setter that fails keeps the first error for status().
class Options {
public:
    Options() { Note(qbs_options_new(&handle_)); }
    ~Options() { qbs_options_free(handle_); }
    Options(Options&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), status_(other.status_) {}
    Options& operator=(Options&& other) noexcept {
        std::swap(handle_, other.handle_);
        std::swap(status_, other.status_);
        return *this;
    }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    Options& HeadersOnly(bool on = true) {
        return Note(qbs_options_set_headers_only(handle_, on ? 1 : 0));
    }
    Options& Renderings(unsigned renderings) {
        return Note(qbs_options_set_renderings(handle_, renderings));
    }
    Options& Picture(qbs_picture_mode mode) { return Note(qbs_options_set_picture(handle_, mode)); }
    Options& PictureBuffer(void* rgba, std::size_t capacity) {
        return Note(qbs_options_set_picture_buffer(handle_, rgba, capacity));
    }
    Options& PixelLimit(std::uint64_t pixels) {
        return Note(qbs_options_set_pixel_limit(handle_, pixels));
    }
    Options& AnyFile(bool on = true) { return Note(qbs_options_set_any_file(handle_, on ? 1 : 0)); }
    Options& DecodeThreads(unsigned threads) {
        return Note(qbs_options_set_decode_threads(handle_, threads));
    }
    // 4 bytes, red, green, blue, alpha; null for black.
    Options& PastPaletteColor(const std::uint8_t* rgba) {
        return Note(qbs_options_set_past_palette_color(handle_, rgba));
    }

    qbs_status status() const { return status_; }
    const qbs_options* get() const { return handle_; }

private:
    Options& Note(qbs_status status) {
        if (status_ == QBS_OK) status_ = status;
        return *this;
    }

    qbs_options* handle_ = nullptr;
    qbs_status status_ = QBS_OK;
};

// The decoded picture, as qbs_analysis_picture gives it; rgba lives as long as the analysis.
struct Picture {
    qbs_status status = QBS_ERROR_INVALID_ARGUMENT;
    const std::uint8_t* rgba = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    explicit operator bool() const { return status == QBS_OK; }
};

// The palette the decoder took, as qbs_analysis_palette gives it: colors entries of 3 bytes
// (red, green, blue) at rgb, which lives as long as the analysis.
struct Palette {
    qbs_status status = QBS_ERROR_INVALID_ARGUMENT;
    const std::uint8_t* rgb = nullptr;
    std::uint32_t colors = 0;
    explicit operator bool() const { return status == QBS_OK; }
};

// One analysis, or the status of the call that did not make one.
class Analysis {
public:
    static Analysis OfPath(std::string_view path) { return OfPath(path, nullptr); }
    static Analysis OfPath(std::string_view path, const Options& options) {
        return OfPath(path, &options);
    }
    static Analysis OfBytes(std::string_view name, const void* bytes, std::size_t size) {
        return OfBytes(name, bytes, size, nullptr);
    }
    static Analysis OfBytes(std::string_view name, const void* bytes, std::size_t size,
                            const Options& options) {
        return OfBytes(name, bytes, size, &options);
    }
    static Analysis OfReader(std::string_view name, const qbs_reader& reader) {
        return OfReader(name, reader, nullptr);
    }
    static Analysis OfReader(std::string_view name, const qbs_reader& reader,
                             const Options& options) {
        return OfReader(name, reader, &options);
    }
    static Analysis OfStandardInput(std::string_view name, const Options& options) {
        return Make(name, &options, [](const char* shown, const qbs_options* handle,
                                       qbs_analysis** made) {
            return qbs_analyze_standard_input(shown, handle, made);
        });
    }
    // A file the caller opened and keeps (qbs_analyze_descriptor).
    static Analysis OfDescriptor(std::string_view name, qbs_descriptor file,
                                 const Options& options) {
        return Make(name, &options, [file](const char* shown, const qbs_options* handle,
                                           qbs_analysis** made) {
            return qbs_analyze_descriptor(shown, file, handle, made);
        });
    }
    // A file the caller could not open (qbs_analyze_open_error).
    static Analysis OfOpenError(std::string_view name, int error, const Options& options) {
        return Make(name, &options, [error](const char* shown, const qbs_options* handle,
                                            qbs_analysis** made) {
            return qbs_analyze_open_error(shown, error, handle, made);
        });
    }

    Analysis() = default;
    ~Analysis() { qbs_analysis_free(handle_); }
    Analysis(Analysis&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), status_(other.status_) {}
    Analysis& operator=(Analysis&& other) noexcept {
        std::swap(handle_, other.handle_);
        std::swap(status_, other.status_);
        return *this;
    }
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    qbs_status status() const { return status_; }
    const char* message() const { return qbs_status_message(status_); }
    const qbs_analysis* get() const { return handle_; }

    // A rendering (QBS_RENDER_*), empty when it was not chosen.
    std::string_view Render(unsigned rendering) const {
        const char* text = nullptr;
        std::size_t length = 0;
        if (qbs_analysis_render(handle_, rendering, &text, &length) != QBS_OK) return {};
        return std::string_view(text, length);
    }
    std::string_view Text() const { return Render(QBS_RENDER_TEXT); }
    std::string_view TextView() const { return Render(QBS_RENDER_TEXT_VIEW); }
    std::string_view Json() const { return Render(QBS_RENDER_JSON); }
    std::string_view CsvHeader() const { return Render(QBS_RENDER_CSV_HEADER); }
    std::string_view CsvRow() const { return Render(QBS_RENDER_CSV); }
    std::string_view Check() const { return Render(QBS_RENDER_CHECK); }
    std::string_view CheckNul() const { return Render(QBS_RENDER_CHECK_NUL); }

    // Empty when the anomalies were not looked for (the text report alone).
    std::optional<qbs_verdict> Verdict() const {
        qbs_verdict verdict = QBS_VERDICT_FAILED;
        if (qbs_analysis_verdict(handle_, &verdict) != QBS_OK) return std::nullopt;
        return verdict;
    }
    std::size_t CodeCount() const { return qbs_analysis_code_count(handle_); }
    std::string_view Code(std::size_t index) const { return View(qbs_analysis_code(handle_, index)); }
    std::string_view FailureKind() const { return View(qbs_analysis_failure_kind(handle_)); }
    std::string_view FailureReason() const { return View(qbs_analysis_failure_reason(handle_)); }

    quorlinbmpstats::Picture Picture() const {
        quorlinbmpstats::Picture picture;
        picture.status = qbs_analysis_picture(handle_, &picture.rgba, &picture.width,
                                              &picture.height);
        return picture;
    }

    quorlinbmpstats::Palette Palette() const {
        quorlinbmpstats::Palette palette;
        palette.status = qbs_analysis_palette(handle_, &palette.rgb, &palette.colors);
        return palette;
    }

private:
    static std::string_view View(const char* text) {
        return text != nullptr ? std::string_view(text) : std::string_view();
    }
    static const qbs_options* Handle(const Options* options) {
        return options != nullptr ? options->get() : nullptr;
    }
    // Options that could not be set are not used in their place.
    static bool Usable(const Options* options, Analysis& analysis) {
        if (options == nullptr || options->status() == QBS_OK) return true;
        analysis.status_ = options->status();
        return false;
    }
    // analyze(name, options, &handle), the name NUL-terminated, with options that are usable.
    template <typename Analyze>
    static Analysis Make(std::string_view name, const Options* options, Analyze analyze) {
        Analysis analysis;
        if (Usable(options, analysis)) {
            analysis.status_ = analyze(std::string(name).c_str(), Handle(options), &analysis.handle_);
        }
        return analysis;
    }
    static Analysis OfPath(std::string_view path, const Options* options) {
        return Make(path, options, [](const char* name, const qbs_options* handle,
                                      qbs_analysis** made) {
            return qbs_analyze_path(name, handle, made);
        });
    }
    static Analysis OfBytes(std::string_view name, const void* bytes, std::size_t size,
                            const Options* options) {
        return Make(name, options, [bytes, size](const char* shown, const qbs_options* handle,
                                                 qbs_analysis** made) {
            return qbs_analyze_bytes(shown, bytes, size, handle, made);
        });
    }
    static Analysis OfReader(std::string_view name, const qbs_reader& reader,
                             const Options* options) {
        return Make(name, options, [&reader](const char* shown, const qbs_options* handle,
                                             qbs_analysis** made) {
            return qbs_analyze_reader(shown, &reader, handle, made);
        });
    }

    qbs_analysis* handle_ = nullptr;
    qbs_status status_ = QBS_ERROR_INVALID_ARGUMENT;
};

// The CSV header row (qbs_csv_header); empty when memory ran out.
inline std::string CsvHeader() {
    std::size_t length = 0;
    if (qbs_csv_header(nullptr, 0, &length) != QBS_ERROR_BUFFER_TOO_SMALL) return std::string();
    std::string header(length + 1, '\0');
    if (qbs_csv_header(&header[0], header.size(), &length) != QBS_OK) return std::string();
    header.resize(length);
    return header;
}

}  // namespace quorlinbmpstats

#endif

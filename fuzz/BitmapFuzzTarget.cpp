// Fuzz target: the whole analysis on arbitrary bytes as the bitmap file.
//
// The bytes live in a memory file and are opened by path through /proc/self/fd, so that the
// library sees a real file descriptor: seeks past the end succeed and reads there come back short,
// as on a file on disk (fmemopen would refuse such seeks). Besides the sanitizers, every run checks
// what any input must give: section blocks within their bounds and a report that is either complete
// or exactly one error line, and the JSON, CSV and check renderings of the same record are whole.
// The analysis decodes every input's pixels, as its header declares it: the counts must add up to
// the picture and agree with what the decoder handed its sink.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ReportFrame.h"
#include "bitmap/BitmapFile.h"
#include "decode/PixelDecoder.h"
#include "render/DataFormats.h"
#include "report/AnalyzeBitmap.h"
#include "report/SectionBlock.h"

namespace {

using qbs_test::kClosing;

constexpr std::size_t kHeapLimit = 64 * 1024;
constexpr std::size_t kSampleBlockLimit = 40000;
// The decoder's sink sees every pixel, unset ones too: only for pictures a run can afford.
constexpr uint64_t kWatchedPixels = uint64_t{1} << 22;

int bitmapFd = -1;
int reportFd = -1;
std::FILE* report = nullptr;
char bitmapPath[64];
// A report of the full layout is a few kilobytes; anything longer is a fault in itself.
char reportText[1 << 16];

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "bitmap fuzz target: %s\n", what);
    std::abort();
}

void OpenFiles() {
    bitmapFd = memfd_create("bitmap", MFD_CLOEXEC);
    reportFd = memfd_create("report", MFD_CLOEXEC);
    if (bitmapFd < 0 || reportFd < 0) Fail("memfd_create failed");
    report = fdopen(reportFd, "w+");
    if (report == nullptr) Fail("fdopen failed");
    std::snprintf(bitmapPath, sizeof bitmapPath, "/proc/self/fd/%d", bitmapFd);
    // The error lines also go to standard output; the fuzzer's own output is on standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) Fail("cannot silence stdout");
}

void StoreBitmap(const uint8_t* data, std::size_t size) {
    if (ftruncate(bitmapFd, 0) != 0) Fail("ftruncate failed");
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = pwrite(bitmapFd, data + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0) Fail("pwrite failed");
        done += static_cast<std::size_t>(wrote);
    }
}

bool EndsWith(const char* text, std::size_t length, const char* tail) {
    const std::size_t tailLength = std::strlen(tail);
    return length >= tailLength && std::memcmp(text + length - tailLength, tail, tailLength) == 0;
}

void CheckReport() {
    if (std::fflush(report) != 0) Fail("report flush failed");
    const off_t length = lseek(reportFd, 0, SEEK_END);
    if (length <= 0) Fail("empty report");
    if (static_cast<std::size_t>(length) >= sizeof reportText) Fail("report too long");
    const std::size_t size = static_cast<std::size_t>(length);
    if (pread(reportFd, reportText, size, 0) != length) Fail("report read failed");
    if (reportText[0] == '\n') {
        if (!EndsWith(reportText, size, kClosing.c_str())) Fail("full report without the closing rule");
        return;
    }
    const void* firstNewline = std::memchr(reportText, '\n', size);
    if (std::strncmp(reportText, "Error: ", 7) != 0 || firstNewline != reportText + size - 1) {
        Fail("report is neither complete nor one error line");
    }
}

// The command's other renderings of the same record, anomalies included: each is whole, one line
// (the CSV row and the JSON object end their only line), whatever the headers hold.
void CheckRenderings(const qbs::BitmapAnalysis& analysis) {
    qbs::ReportText json, csv, check;
    qbs::WriteJsonLine(json, analysis);
    qbs::WriteCsvRow(csv, analysis);
    qbs::WriteCheckLine(check, analysis);
    if (json.failed() || csv.failed() || check.failed()) Fail("a rendering failed");
    const auto oneLine = [](const qbs::ReportText& text, const char* end) {
        const std::size_t endLength = std::strlen(end);
        return text.size() > endLength && EndsWith(text.data(), text.size(), end) &&
               std::memchr(text.data(), '\n', text.size() - 1) == nullptr;
    };
    if (!oneLine(json, "}\n") || json.data()[0] != '{') Fail("JSON is not one object on one line");
    if (!oneLine(csv, "\r\n")) Fail("CSV is not one row");
    if (!oneLine(check, "\n")) Fail("the check is not one line");
}

// Counts the pixels the sink gets and checks they come in order, each row whole before the next.
// The analysis has read the declared header, and so the picture's size, before it decodes.
class CountingSink : public qbs::RowSink {
public:
    explicit CountingSink(const qbs::BitmapAnalysis& analysis) : analysis_(analysis) {}
    void Row(uint32_t y, uint32_t x, const uint8_t* rgba, uint32_t count) override {
        const uint64_t width = qbs::PictureColumns(analysis_.declared);
        const uint64_t height = qbs::PictureRows(analysis_.declared);
        if (y >= height || height - 1 - y != row_ || x != x_ || x + uint64_t{count} > width) {
            Fail("the sink's pieces are out of order");
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = rgba + 4 * std::size_t{i};
            if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) ++unset;
        }
        pixels += count;
        x_ += count;
        if (x_ == width) {
            x_ = 0;
            ++row_;
        }
    }
    uint64_t pixels = 0;
    uint64_t unset = 0;  // (0, 0, 0, 0): unset, or a set pixel of that color

private:
    const qbs::BitmapAnalysis& analysis_;
    uint64_t row_ = 0, x_ = 0;
};

// The decoder's facts, as the analysis got them, must add up to the picture its header declares
// and agree with what it handed the sink.
void CheckDecoding(const qbs::BitmapAnalysis& analysis, CountingSink& sink) {
    if (!analysis.hasDecoded) return;
    const qbs::DecodedFacts& facts = analysis.decoded;
    const uint64_t width = qbs::PictureColumns(analysis.declared);
    const uint64_t height = qbs::PictureRows(analysis.declared);
    if (facts.status == qbs::DecodeStatus::kNotDecoded) {
        if (facts.reason == nullptr || facts.pixelsSet != 0 || facts.hashed) Fail("not decoded, yet facts");
        if (sink.pixels != 0) Fail("not decoded, yet pixels in the sink");
        return;
    }
    if (facts.pixelsSet + facts.pixelsUnset != width * height) Fail("pixels do not add up");
    if (facts.distinctColors > facts.pixelsSet || facts.distinctColors > (1u << 24)) {
        Fail("more colors than pixels");
    }
    if ((facts.status == qbs::DecodeStatus::kPartial) != (facts.reason != nullptr)) {
        Fail("a reason without a partial picture, or none with one");
    }
    if (facts.pixelsSet > 0 && !(facts.averageRed >= 0 && facts.averageRed <= 255 &&
                                 facts.averageAlpha >= 0 && facts.averageAlpha <= 255)) {
        Fail("an average outside 0 to 255");
    }
    const bool watched = width * height <= kWatchedPixels;
    if (watched && facts.hashed && (sink.pixels != width * height || sink.unset < facts.pixelsUnset)) {
        Fail("the sink did not get the whole picture");
    }
}

// One analysis, decoding included, for the renderings and the decoder's checks.
void CheckAnalysis() {
    qbs::BitmapAnalysis analysis;
    CountingSink sink(analysis);
    qbs::AnalysisOptions options;
    options.measureLength = true;
    options.readDeclaredHeader = true;
    options.decodePixels = true;
    options.pixelSink = &sink;
    options.pixelSinkLimit = kWatchedPixels;
    qbs::AnalyzeBitmapFile(bitmapPath, options, analysis);
    CheckRenderings(analysis);
    CheckDecoding(analysis, sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (report == nullptr) OpenFiles();
    StoreBitmap(data, size);
    std::rewind(report);
    if (ftruncate(reportFd, 0) != 0) Fail("ftruncate failed");

    qbs::HeapUse use;
    qbs::WatchHeapUse(&use);
    qbs::AnalyzeBitmap(bitmapPath, report);
    qbs::WatchHeapUse(nullptr);

    if (use.currentBytes != 0) Fail("a section block was not released");
    if (use.largestBlock > kSampleBlockLimit) Fail("a section block exceeds 40000 bytes");
    if (use.peakBytes >= kHeapLimit) Fail("section blocks exceed 64 KiB");
    CheckReport();
    CheckAnalysis();
    return 0;
}

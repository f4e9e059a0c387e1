// Fuzz target: the whole analysis on arbitrary bytes as the bitmap, through the analysis library.
//
// Each input is analysed twice: as bytes in memory, and as a file, opened by path through
// /proc/self/fd from a Linux memory file, so that the library reads a real descriptor (seeks past
// the end succeed and reads there come back short, as on a file on disk). Besides the sanitizers,
// every run checks what any input must give: both sources the same renderings; section blocks
// within their bounds; a text report that is complete or exactly one error line; JSON, CSV and
// check renderings that are each one whole line; decoder facts that add up to the picture the
// header declares; and a picture, where one is handed out, that hashes as its record says.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QuorlinBMPStatsAnalysis.h"
#include "ReportFrame.h"
#include "analysis/Analysis.h"
#include "report/SectionBlock.h"

#define XXH_INLINE_ALL
#include "xxhash.h"

namespace {

using qbs_test::kClosing;

constexpr std::size_t kHeapLimit = 64 * 1024;
constexpr std::size_t kSampleBlockLimit = 40000;
// The pictures handed out: only those a run can afford, and each in one allocation below the
// malloc limit that scripts/fuzz.sh gives (16 MiB), which is there to catch the allocations that
// nothing bounds: a picture at the limit is 4 bytes a pixel.
constexpr uint64_t kPixelLimit = uint64_t{1} << 21;
const unsigned kRenderings[] = {QBS_RENDER_TEXT, QBS_RENDER_JSON, QBS_RENDER_CSV_HEADER,
                                QBS_RENDER_CSV, QBS_RENDER_CHECK};

int bitmapFd = -1;
char bitmapPath[64];
qbs_options* options = nullptr;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "bitmap fuzz target: %s\n", what);
    std::abort();
}

void Start() {
    bitmapFd = memfd_create("bitmap", MFD_CLOEXEC);
    if (bitmapFd < 0) Fail("memfd_create failed");
    std::snprintf(bitmapPath, sizeof bitmapPath, "/proc/self/fd/%d", bitmapFd);
    if (qbs_options_new(&options) != QBS_OK ||
        qbs_options_set_picture(options, QBS_PICTURE_ALLOCATE) != QBS_OK ||
        qbs_options_set_pixel_limit(options, kPixelLimit) != QBS_OK) {
        Fail("no options");
    }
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

std::string Rendering(const qbs_analysis* analysis, unsigned rendering) {
    const char* text = nullptr;
    std::size_t length = 0;
    if (qbs_analysis_render(analysis, rendering, &text, &length) != QBS_OK) Fail("a rendering is missing");
    if (std::strlen(text) > length) Fail("a rendering runs past its length");
    return std::string(text, length);
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A report of the full layout, or exactly one error line.
void CheckReport(const std::string& report) {
    if (report.empty()) Fail("empty report");
    if (report.size() >= (1 << 16)) Fail("report too long");
    if (report[0] == '\n') {
        if (!EndsWith(report, kClosing)) Fail("full report without the closing rule");
        return;
    }
    if (report.compare(0, 7, "Error: ") != 0 || report.find('\n') != report.size() - 1) {
        Fail("report is neither complete nor one error line");
    }
}

// The other renderings of the same record, anomalies included: each is whole and one line (the
// CSV row and the JSON object end their only line), whatever the headers hold.
void CheckRenderings(const qbs_analysis* analysis) {
    const auto oneLine = [](const std::string& text, const std::string& end) {
        return text.size() > end.size() && EndsWith(text, end) &&
               text.find('\n') == text.size() - 1;
    };
    const std::string json = Rendering(analysis, QBS_RENDER_JSON);
    if (!oneLine(json, "}\n") || json[0] != '{') Fail("JSON is not one object on one line");
    if (!oneLine(Rendering(analysis, QBS_RENDER_CSV), "\r\n")) Fail("CSV is not one row");
    if (!oneLine(Rendering(analysis, QBS_RENDER_CHECK), "\n")) Fail("the check is not one line");
}

// The decoder's facts, as the analysis got them, add up to the picture its header declares; the
// picture handed out is the one the record hashes, with at least as many clear pixels as unset.
void CheckDecoding(const qbs_analysis* analysis) {
    const qbs::BitmapAnalysis& record = analysis->record;
    if (!record.hasDecoded) return;
    const qbs::DecodedFacts& facts = record.decoded;
    const uint64_t width = qbs::PictureColumns(record.declared);
    const uint64_t height = qbs::PictureRows(record.declared);
    const uint8_t* rgba = nullptr;
    uint32_t columns = 0, rows = 0;
    const qbs_status picture = qbs_analysis_picture(analysis, &rgba, &columns, &rows);
    if (facts.status == qbs::DecodeStatus::kNotDecoded) {
        if (facts.reason == nullptr || facts.pixelsSet != 0 || facts.hashed) Fail("not decoded, yet facts");
        if (picture != QBS_ERROR_NO_PICTURE) Fail("not decoded, yet a picture");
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
    if (picture == QBS_ERROR_PICTURE_TOO_LARGE) {
        if (width * height <= kPixelLimit) Fail("a picture within the limit refused");
        return;
    }
    if (picture != QBS_OK) {
        // Only a top-down RLE picture too large for its bands is counted and not handed over.
        if (picture != QBS_ERROR_NO_PICTURE || facts.hashed) Fail("a hashed picture not handed out");
        return;
    }
    if (columns != width || rows != height) Fail("the picture's size is not the header's");
    uint64_t clear = 0;
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    const std::size_t row = std::size_t{columns} * 4;
    // A picture of no columns may still have a billion rows, each of no bytes.
    for (uint32_t y = columns != 0 ? rows : 0; y-- > 0;) {
        const uint8_t* line = rgba + y * row;
        XXH3_128bits_update(&state, line, row);
        for (std::size_t i = 0; i < row; i += 4) {
            clear += line[i] == 0 && line[i + 1] == 0 && line[i + 2] == 0 && line[i + 3] == 0;
        }
    }
    const XXH128_hash_t hash = XXH3_128bits_digest(&state);
    if (facts.hashed && (hash.high64 != facts.hashHigh || hash.low64 != facts.hashLow)) {
        Fail("the picture does not hash as its record");
    }
    if (clear < facts.pixelsUnset) Fail("unset pixels in the picture are not clear");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (options == nullptr) Start();
    StoreBitmap(data, size);

    qbs_analysis* inMemory = nullptr;
    qbs::HeapUse use;
    qbs::WatchHeapUse(&use);
    const qbs_status status = qbs_analyze_bytes(bitmapPath, data, size, options, &inMemory);
    qbs::WatchHeapUse(nullptr);
    if (status != QBS_OK) Fail(qbs_status_message(status));
    if (use.currentBytes != 0) Fail("a section block was not released");
    if (use.largestBlock > kSampleBlockLimit) Fail("a section block exceeds 40000 bytes");
    if (use.peakBytes >= kHeapLimit) Fail("section blocks exceed 64 KiB");

    qbs_analysis* asFile = nullptr;
    if (qbs_analyze_path(bitmapPath, options, &asFile) != QBS_OK) Fail("the file gave no analysis");
    for (const unsigned rendering : kRenderings) {
        if (Rendering(inMemory, rendering) != Rendering(asFile, rendering)) {
            Fail("bytes and file give different renderings");
        }
    }
    CheckReport(Rendering(inMemory, QBS_RENDER_TEXT));
    CheckRenderings(inMemory);
    CheckDecoding(inMemory);
    CheckDecoding(asFile);
    qbs_analysis_free(inMemory);
    qbs_analysis_free(asFile);
    return 0;
}

// The page's module: the bitmap a reader dropped is written into the module's in-memory file system
// under the name it had, and reported on from there exactly as bmpreport reports on a file.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitmap/BitmapFile.h"
#include "decode/PixelDecoder.h"
#include "render/DataFormats.h"
#include "report/BitmapAnalysis.h"
#include "report/ReportSections.h"
#include "report/ReportText.h"

namespace {

// A relative name whose every part is a plain name: no root, no "." or ".." part, no empty part.
bool IsPlainRelativeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// Each bitmap gets a fresh folder as the working folder, so NAME is the path the report shows.
bool PlaceBitmap(const std::string& name, const uint8_t* bytes, std::size_t size) {
    static unsigned folders = 0;
    const std::string folder = "/inspect/" + std::to_string(folders++);
    mkdir("/inspect", 0700);
    if (mkdir(folder.c_str(), 0700) != 0 || chdir(folder.c_str()) != 0) return false;
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        mkdir(name.substr(0, slash).c_str(), 0700);
    }
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Removes the bitmap and its folders again; the module keeps nothing between two reports.
void RemoveBitmap(const std::string& name) {
    unlink(name.c_str());
    for (std::size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0;
         slash = name.rfind('/', slash - 1)) {
        rmdir(name.substr(0, slash).c_str());
    }
    char folder[64];
    if (getcwd(folder, sizeof folder) != nullptr) {
        chdir("/");
        rmdir(folder);
    }
}

// Pictures are shown up to 2^26 pixels (256 MiB of RGBA); the report covers any size.
constexpr uint64_t kMaxShownPixels = uint64_t{1} << 26;

std::string decodeProblem;

// The decoder's pieces of rows, into the picture top row first.
class PictureRows final : public qbs::RowSink {
public:
    PictureRows(uint8_t* pixels, uint32_t width) : pixels_(pixels), width_(width) {}
    void Row(uint32_t y, uint32_t x, const uint8_t* rgba, uint32_t count) override {
        std::memcpy(pixels_ + (uint64_t{y} * width_ + x) * 4, rgba, std::size_t{count} * 4);
        received_ += count;
    }
    uint64_t received() const { return received_; }

private:
    uint8_t* pixels_;
    uint32_t width_;
    uint64_t received_ = 0;
};

uint8_t* DecodePlaced(const std::string& name, uint32_t* width, uint32_t* height) {
    // The header as declared, as the data formats read it; the pixels are decoded once, below.
    qbs::AnalysisOptions options;
    options.measureLength = true;
    options.readDeclaredHeader = true;
    qbs::BitmapAnalysis analysis;
    qbs::AnalyzeBitmapFile(name.c_str(), options, analysis);
    if (analysis.failure != qbs::Failure::kNone || !analysis.hasDeclaredHeader) {
        decodeProblem = "the file's report is an error line, so there is no picture";
        return nullptr;
    }
    qbs::BitmapStream bitmap;
    if (!analysis.lengthKnown || !bitmap.Open(name.c_str())) {
        decodeProblem = "the file cannot be read again";
        return nullptr;
    }
    const qbs::PixelFormat format = qbs::DecoderFormatOf(bitmap, analysis);
    // A negative width and a height of -2^31 are not decoded; the decoder says so.
    const uint32_t columns = format.width > 0 ? static_cast<uint32_t>(format.width) : 0;
    const uint32_t rows = format.height == INT32_MIN ? 0
                          : format.height < 0 ? static_cast<uint32_t>(-format.height)
                                              : static_cast<uint32_t>(format.height);
    if (uint64_t{columns} * rows > kMaxShownPixels) {
        decodeProblem = "the picture, " + std::to_string(columns) + " x " + std::to_string(rows) +
                        " pixels, is too large to show here";
        return nullptr;
    }
    const std::size_t bytes = std::size_t{columns} * rows * 4;
    uint8_t* pixels = static_cast<uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1));
    if (pixels == nullptr) {
        decodeProblem = "out of memory";
        return nullptr;
    }
    PictureRows sink(pixels, columns);
    const qbs::DecodedFacts facts = qbs::DecodePixels(bitmap, format, &sink);
    if (facts.status == qbs::DecodeStatus::kNotDecoded) {
        std::free(pixels);
        decodeProblem = std::string("not decoded: ") + (facts.reason != nullptr ? facts.reason : "");
        return nullptr;
    }
    // A top-down RLE picture is handed over in its second pass, which needs memory of its own:
    // one the decoder only counted would show as a picture of unset pixels.
    if (sink.received() != uint64_t{columns} * rows) {
        std::free(pixels);
        decodeProblem = "the decoder counts this picture but does not hand it over "
                        "(out of memory)";
        return nullptr;
    }
    *width = columns;
    *height = rows;
    return pixels;
}

char* Copied(const char* text, std::size_t size, std::size_t* length) {
    char* copy = static_cast<char*>(std::malloc(size + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, size);
    copy[size] = 0;
    *length = size;
    return copy;
}

}  // namespace

// The bytes that `bmpreport --format FORMAT NAME` (text, json, csv) or `bmpreport --check NAME`
// (check) writes on standard output, in a block the caller frees; null for an unusable NAME or
// FORMAT, or when memory ran out.
extern "C" EMSCRIPTEN_KEEPALIVE char* qbs_analyze(const char* nameText, const uint8_t* bytes,
                                                  std::size_t size, const char* formatText,
                                                  std::size_t* length) {
    const std::string name(nameText);
    const std::string format(formatText);
    if (!IsPlainRelativeName(name)) return nullptr;
    if (format != "text" && format != "json" && format != "csv" && format != "check") return nullptr;
    if (!PlaceBitmap(name, bytes, size)) {
        RemoveBitmap(name);
        return nullptr;
    }
    // As bmpreport reads a file for each format: the data formats and --check read the header as
    // declared and decode the pixels; the text report reads only what it prints.
    qbs::AnalysisOptions options;
    options.measureLength = format != "text";
    options.readDeclaredHeader = options.measureLength;
    options.decodePixels = options.readDeclaredHeader;
    qbs::BitmapAnalysis analysis;
    qbs::AnalyzeBitmapFile(name.c_str(), options, analysis);
    RemoveBitmap(name);

    qbs::ReportText out;
    if (format == "text") {
        qbs::WriteTextReport(out, analysis);
    } else if (format == "json") {
        qbs::WriteJsonLine(out, analysis);
    } else if (format == "csv") {
        qbs::WriteCsvHeader(out);
        qbs::WriteCsvRow(out, analysis);
    } else {
        qbs::WriteCheckLine(out, analysis);
    }
    if (out.failed()) return nullptr;
    return Copied(out.data(), out.size(), length);
}

// The picture as the core's decoder reads it: width x height RGBA pixels, top row first, pixels no
// code set (0, 0, 0, 0), in a block the caller frees; null when there is none, and then
// qbs_decode_problem tells why.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* qbs_decode(const char* nameText, const uint8_t* bytes,
                                                    std::size_t size, uint32_t* width,
                                                    uint32_t* height) {
    const std::string name(nameText);
    decodeProblem.clear();
    if (!IsPlainRelativeName(name)) {
        decodeProblem = "not a usable file name";
        return nullptr;
    }
    uint8_t* pixels = PlaceBitmap(name, bytes, size) ? DecodePlaced(name, width, height) : nullptr;
    if (pixels == nullptr && decodeProblem.empty()) decodeProblem = "the file cannot be placed";
    RemoveBitmap(name);
    return pixels;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* qbs_decode_problem() { return decodeProblem.c_str(); }

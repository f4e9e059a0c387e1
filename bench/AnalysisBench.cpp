// Times the analysis library's C interface against the core's own analysis, per bitmap, over a
// folder of small bitmaps of every depth and encoding that this program writes:
//   - the core's work for one bitmap with --format json (AnalyzeBitmapFile with the options the
//     library takes for it, then WriteJsonLine): the floor, which does the same necessary work;
//   - qbs_analyze_bytes on the bitmap's bytes, read into a buffer first (open, read, close), and
//     its JSON line;
//   - qbs_analyze_path and its JSON line;
//   - qbs_analyze_bytes on bytes already in memory, against the core on the same bytes (a memory
//     source): what the interface itself costs.
// Every side runs in each round, in an order that changes from round to round, so that a burst of
// load on a shared machine falls on all; the table shows the median time per bitmap and the median
// of the per-round ratios.
//
// Usage: qbs_analysis_bench [--count N] [--rounds N]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BitmapBuilder.h"
#include "QuorlinBMPStatsAnalysis.h"
#include "Timing.h"
#include "bitmap/ByteSource.h"
#include "render/DataFormats.h"
#include "report/BitmapAnalysis.h"

namespace {

using qbs_bench::Median;
using qbs_bench::Now;
using qbs_test::Bitmap;

// One bitmap of each kind the decoder reads differently, about the size of a small icon or scan.
Bitmap BitmapOfKind(std::size_t kind, std::mt19937& random) {
    Bitmap bitmap;
    bitmap.width = 48 + static_cast<int32_t>(kind % 5);
    bitmap.height = 40;
    static const uint16_t kDepths[] = {1, 4, 8, 16, 24, 32};
    const std::size_t depth = kind % 7;
    if (depth == 6) {
        // RLE8: runs of 8 of each entry, each row ended.
        bitmap.bitsPerPixel = 8;
        bitmap.compression = 1;
        for (int i = 0; i < 256; ++i) bitmap.AddPaletteEntry(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2));
        for (int32_t y = 0; y < bitmap.height; ++y) {
            for (int32_t x = 0; x + 8 <= bitmap.width; x += 8) {
                bitmap.pixels.push_back(8);
                bitmap.pixels.push_back(static_cast<uint8_t>(random()));
            }
            bitmap.pixels.push_back(0);
            bitmap.pixels.push_back(0);
        }
        bitmap.pixels.push_back(0);
        bitmap.pixels.push_back(1);
        return bitmap;
    }
    bitmap.bitsPerPixel = kDepths[depth];
    if (bitmap.bitsPerPixel <= 8) {
        for (unsigned i = 0; i < (1u << bitmap.bitsPerPixel); ++i) {
            bitmap.AddPaletteEntry(uint8_t(random()), uint8_t(random()), uint8_t(random()));
        }
    }
    const std::size_t row = (std::size_t(bitmap.width) * bitmap.bitsPerPixel + 31) / 32 * 4;
    for (std::size_t i = 0; i < row * std::size_t(bitmap.height); ++i) {
        bitmap.pixels.push_back(static_cast<uint8_t>(random()));
    }
    bitmap.imageSize = static_cast<uint32_t>(bitmap.pixels.size());
    return bitmap;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat status;
    if (fstat(fd, &status) == 0) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
    }
    close(fd);
    return bytes;
}

// What the analysis library asks of the core for --format json (src/analysis/Options.cpp).
qbs::AnalysisOptions CommandOptions() {
    qbs::AnalysisOptions options;
    options.measureLength = true;
    options.readDeclaredHeader = true;
    options.decodePixels = true;
    options.regularFilesOnly = true;
    return options;
}

std::size_t sink = 0;  // keeps each side's result alive

void Command(const std::string& path, const std::vector<uint8_t>&) {
    qbs::BitmapAnalysis analysis;
    qbs::AnalyzeBitmapFile(path.c_str(), CommandOptions(), analysis);
    qbs::ReportText out;
    qbs::WriteJsonLine(out, analysis);
    sink += out.size();
}

void CoreOnBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    qbs::MemorySource source(bytes.data(), bytes.size());
    qbs::BitmapStream bitmap;
    bitmap.OpenSource(source);
    qbs::BitmapAnalysis analysis;
    qbs::AnalyzeOpenBitmap(bitmap, path.c_str(), CommandOptions(), analysis);
    qbs::ReportText out;
    qbs::WriteJsonLine(out, analysis);
    sink += out.size();
}

qbs_options* jsonOnly = nullptr;

void Rendered(qbs_status status, qbs_analysis* analysis) {
    const char* text = nullptr;
    std::size_t length = 0;
    if (status != QBS_OK || qbs_analysis_render(analysis, QBS_RENDER_JSON, &text, &length) != QBS_OK) {
        std::fprintf(stderr, "qbs_analysis_bench: %s\n", qbs_status_message(status));
        std::exit(1);
    }
    sink += length;
    qbs_analysis_free(analysis);
}

void ApiOnBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    qbs_analysis* analysis = nullptr;
    const qbs_status status = qbs_analyze_bytes(path.c_str(), bytes.data(), bytes.size(), jsonOnly, &analysis);
    Rendered(status, analysis);
}

void ApiOnReadBytes(const std::string& path, const std::vector<uint8_t>&) {
    const std::vector<uint8_t> bytes = ReadWhole(path);
    ApiOnBytes(path, bytes);
}

void ApiOnPath(const std::string& path, const std::vector<uint8_t>&) {
    qbs_analysis* analysis = nullptr;
    const qbs_status status = qbs_analyze_path(path.c_str(), jsonOnly, &analysis);
    Rendered(status, analysis);
}

struct Side {
    const char* name;
    void (*run)(const std::string&, const std::vector<uint8_t>&);
    std::vector<double> perBitmap;  // nanoseconds, one a round
};

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 700, rounds = 41;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--count") == 0) count = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::strtoul(argv[i + 1], nullptr, 10);
    }
    char folder[] = "/tmp/qbs-analysis-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr || qbs_options_new(&jsonOnly) != QBS_OK ||
        qbs_options_set_renderings(jsonOnly, QBS_RENDER_JSON) != QBS_OK) {
        std::perror("qbs_analysis_bench");
        return 1;
    }
    std::mt19937 random(20270103);
    std::vector<std::string> paths;
    std::vector<std::vector<uint8_t>> contents;
    for (std::size_t i = 0; i < count; ++i) {
        paths.push_back(std::string(folder) + "/" + std::to_string(i) + ".bmp");
        contents.push_back(BitmapOfKind(i, random).Bytes());
        std::FILE* out = std::fopen(paths.back().c_str(), "wb");
        if (out == nullptr || std::fwrite(contents.back().data(), 1, contents.back().size(), out) !=
                                  contents.back().size() || std::fclose(out) != 0) {
            std::perror(paths.back().c_str());
            return 1;
        }
    }

    Side sides[] = {{"the command's analysis (the floor)", Command, {}},
                    {"qbs_analyze_bytes, file read into a buffer", ApiOnReadBytes, {}},
                    {"qbs_analyze_path", ApiOnPath, {}},
                    {"the core on bytes in memory", CoreOnBytes, {}},
                    {"qbs_analyze_bytes, bytes in memory", ApiOnBytes, {}}};
    const std::size_t sideCount = sizeof sides / sizeof sides[0];
    std::vector<std::size_t> order(sideCount);
    for (std::size_t i = 0; i < sideCount; ++i) order[i] = i;
    for (std::size_t round = 0; round <= rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (const std::size_t s : order) {
            const double start = Now();
            for (std::size_t i = 0; i < count; ++i) sides[s].run(paths[i], contents[i]);
            const double took = Now() - start;
            // The first round warms the caches and is not counted.
            if (round > 0) sides[s].perBitmap.push_back(took * 1e9 / double(count));
        }
    }
    const auto ratio = [&](std::size_t side, std::size_t floor) {
        std::vector<double> ratios;
        for (std::size_t r = 0; r < rounds; ++r) ratios.push_back(sides[side].perBitmap[r] / sides[floor].perBitmap[r]);
        return Median(ratios);
    };
    std::printf("%zu bitmaps of %zu kinds, %zu rounds (median per bitmap; ratio: median of the rounds' ratios)\n\n",
                count, std::size_t{7}, rounds);
    std::printf("| Side | Per bitmap | Against | Ratio | Goal |\n|---|---|---|---|---|\n");
    std::printf("| %s | %.2f us | | | |\n", sides[0].name, Median(sides[0].perBitmap) / 1000);
    for (const std::size_t side : {std::size_t{1}, std::size_t{2}}) {
        std::printf("| %s | %.2f us | the command's analysis | %.3f | within 1.05 |\n", sides[side].name,
                    Median(sides[side].perBitmap) / 1000, ratio(side, 0));
    }
    std::printf("| %s | %.2f us | | | |\n", sides[3].name, Median(sides[3].perBitmap) / 1000);
    std::printf("| %s | %.2f us | the core on bytes in memory | %.3f | within 1.05 |\n", sides[4].name,
                Median(sides[4].perBitmap) / 1000, ratio(4, 3));
    for (const std::string& path : paths) unlink(path.c_str());
    rmdir(folder);
    qbs_options_free(jsonOnly);
    return sink == 0;
}

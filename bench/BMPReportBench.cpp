// Times BMPReport on bitmaps of every kind the report treats differently, each against the I/O
// floor of the same call: the same opens, reads, writes and closes done with raw system calls.
//
// Each iteration runs the floor and then the report, so both see the same load on a shared
// machine; the table gives medians over the repetitions and the ratio of each pair.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BitmapBuilder.h"
#include "QuorlinBMPStats.h"

namespace {

constexpr uint32_t kSampleBytes24 = 10000 * 3;
constexpr uint32_t kSampleBytes32 = 10000 * 4;

struct Case {
    std::string name;
    std::string bitmapPath;
    std::string reportPath;
    std::u16string bitmapPath16;
    std::u16string reportPath16;
    // What the report reads past the 54 header bytes: the listed palette entries and the sample.
    uint32_t paletteOffset = 0;
    uint32_t paletteBytes = 0;
    uint32_t sampleOffset = 0;
    uint32_t sampleBytes = 0;
    size_t reportBytes = 0;
};

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Noise, so that no branch of the sampling loop is predictable.
void FillRandom(std::vector<uint8_t>& out, size_t count, uint64_t& state) {
    for (size_t i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out.push_back(static_cast<uint8_t>(state >> 24));
    }
}

// Writes the headers and palette and the first `written` pixel bytes, and extends the file to
// its full size with a hole where the rest of the pixels would be.
void WriteBitmap(const std::string& path, int32_t width, int32_t height, uint16_t bitsPerPixel,
                 uint32_t paletteEntries, uint64_t pixelBytes, uint64_t written) {
    uint64_t state = 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(bitsPerPixel * 7919 + width);
    qbs_test::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = bitsPerPixel;
    FillRandom(bitmap.palette, paletteEntries * 4, state);
    FillRandom(bitmap.pixels, written, state);
    const uint64_t fileSize = 54 + bitmap.palette.size() + pixelBytes;
    // A file over 4 GiB wraps in both size fields, as in the field.
    bitmap.fileSize = static_cast<int64_t>(fileSize);
    bitmap.imageSize = static_cast<uint32_t>(pixelBytes);
    const std::vector<uint8_t> bytes = bitmap.Bytes();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ftruncate(fd, static_cast<off_t>(fileSize)) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    close(fd);
}

struct Console {
    int saved = -1;
    int null = -1;
};

// BMPReport prints its banner on every call; the banner goes to /dev/null while it is timed.
void SilenceConsole(Console& console) {
    std::fflush(stdout);
    console.saved = dup(1);
    console.null = open("/dev/null", O_WRONLY);
    dup2(console.null, 1);
}

void RestoreConsole(Console& console) {
    std::fflush(stdout);
    dup2(console.saved, 1);
    close(console.saved);
    close(console.null);
}

void RunFloor(const Case& c, uint8_t* buffer, const uint8_t* reportBytes) {
    const int bitmap = open(c.bitmapPath.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(read(bitmap, buffer, 54));
    if (c.paletteBytes != 0) {
        benchmark::DoNotOptimize(pread(bitmap, buffer, c.paletteBytes, c.paletteOffset));
    }
    if (c.sampleBytes != 0) {
        benchmark::DoNotOptimize(pread(bitmap, buffer, c.sampleBytes, c.sampleOffset));
    }
    const int report = open(c.reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(report, reportBytes, c.reportBytes));
    close(report);
    close(bitmap);
    benchmark::ClobberMemory();
}

void TimeReport(benchmark::State& state, const Case* c) {
    std::vector<uint8_t> buffer(kSampleBytes32);
    const std::vector<uint8_t> reportBytes(c->reportBytes, '.');
    using Clock = std::chrono::steady_clock;
    Clock::duration floorTotal{}, reportTotal{};
    Console console;
    SilenceConsole(console);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        RunFloor(*c, buffer.data(), reportBytes.data());
        const Clock::time_point middle = Clock::now();
        BMPReport(c->bitmapPath16.c_str(), c->reportPath16.c_str());
        const Clock::time_point end = Clock::now();
        floorTotal += middle - start;
        reportTotal += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
    }
    RestoreConsole(console);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["floor_us"] =
        std::chrono::duration<double, std::micro>(floorTotal).count() / iterations;
    state.counters["report_us"] =
        std::chrono::duration<double, std::micro>(reportTotal).count() / iterations;
}

// The small, the 20 MB and the sparse 24-bit bitmap one after the other in every iteration, in a
// rotating order, so that their ratios see the same load.
void TimeSizes(benchmark::State& state, const std::vector<const Case*> cases) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> totals(cases.size());
    Console console;
    SilenceConsole(console);
    size_t first = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < cases.size(); ++k) {
            const size_t i = (first + k) % cases.size();
            const Clock::time_point start = Clock::now();
            BMPReport(cases[i]->bitmapPath16.c_str(), cases[i]->reportPath16.c_str());
            totals[i] += Clock::now() - start;
        }
        first = (first + 1) % cases.size();
    }
    RestoreConsole(console);
    const double iterations = static_cast<double>(state.iterations());
    for (size_t i = 0; i < cases.size(); ++i) {
        state.counters[cases[i]->name] =
            std::chrono::duration<double, std::micro>(totals[i]).count() / iterations;
    }
}

struct Timings {
    std::vector<double> report;
    std::vector<double> floor;
    std::vector<double> ratio;
};

// Per repetition of the sizes benchmark: each case's time and its ratio to the small bitmap's.
struct SizeTimings {
    std::map<std::string, std::vector<double>> report;
    std::map<std::string, std::vector<double>> ratio;
};

// Collects every repetition and prints a dot per run, so that the table is all that stdout shows.
class Collector : public benchmark::BenchmarkReporter {
public:
    std::map<std::string, Timings> timings;
    SizeTimings sizes;

    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            if (run.run_name.function_name == "sizes") {
                const double small = run.counters.at("rgb24").value;
                for (const auto& counter : run.counters) {
                    sizes.report[counter.first].push_back(counter.second.value);
                    sizes.ratio[counter.first].push_back(counter.second.value / small);
                }
                std::fputc('.', stderr);
                continue;
            }
            Timings& t = timings[run.run_name.function_name];
            const double report = run.counters.at("report_us").value;
            const double floor = run.counters.at("floor_us").value;
            t.report.push_back(report);
            t.floor.push_back(floor);
            t.ratio.push_back(report / floor);
            std::fputc('.', stderr);
        }
    }
    void Finalize() override { std::fputc('\n', stderr); }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double Minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

std::string TemporaryFolder() {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/qbs-bench-XXXXXX"
                                                         : "/tmp/qbs-bench-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

Case MakeCase(const std::string& folder, const std::string& name) {
    Case c;
    c.name = name;
    c.bitmapPath = folder + "/" + name + ".bmp";
    c.reportPath = folder + "/" + name + ".txt";
    c.bitmapPath16 = Widen(c.bitmapPath);
    c.reportPath16 = Widen(c.reportPath);
    return c;
}

std::vector<Case> MakeCases(const std::string& folder) {
    std::vector<Case> cases;
    Case c = MakeCase(folder, "header16");
    WriteBitmap(c.bitmapPath, 100, 100, 16, 0, 100 * 200, 100 * 200);
    cases.push_back(c);

    c = MakeCase(folder, "palette1");
    WriteBitmap(c.bitmapPath, 100, 100, 1, 2, 100 * 16, 100 * 16);
    c.paletteOffset = 54;
    c.paletteBytes = 2 * 4;
    cases.push_back(c);

    c = MakeCase(folder, "palette8");
    WriteBitmap(c.bitmapPath, 100, 100, 8, 256, 100 * 100, 100 * 100);
    c.paletteOffset = 54;
    c.paletteBytes = 16 * 4;
    cases.push_back(c);

    c = MakeCase(folder, "rgb24");
    WriteBitmap(c.bitmapPath, 100, 100, 24, 0, kSampleBytes24, kSampleBytes24);
    c.sampleOffset = 54;
    c.sampleBytes = kSampleBytes24;
    cases.push_back(c);

    c = MakeCase(folder, "rgb32");
    WriteBitmap(c.bitmapPath, 100, 100, 32, 0, kSampleBytes32, kSampleBytes32);
    c.sampleOffset = 54;
    c.sampleBytes = kSampleBytes32;
    cases.push_back(c);

    // 2600 x 2600 x 3 bytes, about 20 MB, all of it written.
    c = MakeCase(folder, "large24");
    WriteBitmap(c.bitmapPath, 2600, 2600, 24, 0, 2600u * 2600u * 3u, 2600u * 2600u * 3u);
    c.sampleOffset = 54;
    c.sampleBytes = kSampleBytes24;
    cases.push_back(c);

    // 40000 x 40000 x 3 bytes, 4.8 GB, of which only the sample is written.
    c = MakeCase(folder, "sparse24");
    WriteBitmap(c.bitmapPath, 40000, 40000, 24, 0, 40000ull * 40000ull * 3ull, kSampleBytes24);
    c.sampleOffset = 54;
    c.sampleBytes = kSampleBytes24;
    cases.push_back(c);

    Console console;
    for (Case& each : cases) {
        SilenceConsole(console);
        BMPReport(each.bitmapPath16.c_str(), each.reportPath16.c_str());
        RestoreConsole(console);
        struct stat status {};
        if (stat(each.reportPath.c_str(), &status) != 0 || status.st_size == 0) {
            std::fprintf(stderr, "no report for %s\n", each.bitmapPath.c_str());
            std::exit(1);
        }
        each.reportBytes = static_cast<size_t>(status.st_size);
    }
    return cases;
}

const char* GoalText(const std::string& name) {
    if (name == "header16") return "<= 1.4";
    if (name == "palette1" || name == "palette8") return "<= 1.6";
    return "<= 3";
}

double GoalRatio(const std::string& name) {
    if (name == "header16") return 1.4;
    if (name == "palette1" || name == "palette8") return 1.6;
    return 3.0;
}

// Ratios are medians of the per-repetition ratios, whose floor and report ran in the same
// iterations; the ratio of the minima shows the same on the least disturbed repetitions.
void PrintTable(const std::vector<Case>& cases, const std::map<std::string, Timings>& timings,
                const SizeTimings& sizes) {
    std::printf("| Case | Report bytes | Report (us) | I/O floor (us) | Ratio | Ratio of minima "
                "| Goal | Met |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---|\n");
    for (const Case& c : cases) {
        const auto found = timings.find(c.name);
        if (found == timings.end()) continue;
        const Timings& t = found->second;
        const double ratio = Median(t.ratio);
        std::printf("| %s | %zu | %.2f (min %.2f) | %.2f (min %.2f) | %.2f | %.2f | %s | %s |\n",
                    c.name.c_str(), c.reportBytes, Median(t.report), Minimum(t.report),
                    Median(t.floor), Minimum(t.floor), ratio,
                    Minimum(t.report) / Minimum(t.floor), GoalText(c.name),
                    ratio <= GoalRatio(c.name) ? "yes" : "no");
    }
    if (sizes.ratio.empty()) return;
    std::printf("\nThe three 24-bit bitmaps in the same iterations:\n\n");
    std::printf("| Case | Report (us) | Ratio to rgb24 | Goal | Met |\n");
    std::printf("|---|---:|---:|---:|---|\n");
    for (const char* name : {"rgb24", "large24", "sparse24"}) {
        const auto found = sizes.ratio.find(name);
        if (found == sizes.ratio.end()) continue;
        const double ratio = Median(found->second);
        const bool small = std::string(name) == "rgb24";
        std::printf("| %s | %.2f (min %.2f) | %.3f | %s | %s |\n", name,
                    Median(sizes.report.at(name)), Minimum(sizes.report.at(name)), ratio,
                    small ? "" : "<= 1.05", small ? "" : ratio <= 1.05 ? "yes" : "no");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const std::string folder = TemporaryFolder();
    const std::vector<Case> cases = MakeCases(folder);
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(c.name.c_str(), TimeReport, &c)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    std::vector<const Case*> sizeCases;
    for (const Case& c : cases) {
        if (c.name == "rgb24" || c.name == "large24" || c.name == "sparse24") sizeCases.push_back(&c);
    }
    benchmark::RegisterBenchmark("sizes", TimeSizes, sizeCases)->Unit(benchmark::kMicrosecond);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintTable(cases, collector.timings, collector.sizes);

    for (const Case& c : cases) {
        unlink(c.bitmapPath.c_str());
        unlink(c.reportPath.c_str());
    }
    rmdir(folder.c_str());
    benchmark::Shutdown();
    return 0;
}

// Times bmpreport as whole processes over a folder of bitmaps that it writes itself:
//   - `bmpreport -o OUT -r IN` against the batch I/O floor, the same number of threads making, per
//     bitmap, the system calls its report needs;
//   - one `bmpreport BITMAP REPORT` process per bitmap, run one after the other, against the same
//     `bmpreport -o OUT -r IN`;
//   - `bmpreport BITMAP > /dev/null` against a C hello world;
//   - `identify` over the folder, when it is installed, for reference;
//   - `bmpreport --check -r IN` over a folder of its own (20,000 bitmaps by default) against the
//     read floor, the same number of threads opening each bitmap, reading its header, reading by
//     position the bytes its analysis reads (the palette, and the pixel data to the end of the
//     file, which a check decodes) and closing it, with no output; the same with
//     `-j 1` against the read floor on one thread; and the default jobs against `-j 1`.
// The two sides of each pair run in the same rounds, in a random order, so that a burst of load on
// a shared machine falls on both; the table shows medians and the median of the per-round ratios.
//
// Usage: qbs_batch_bench [--bmpreport PATH] [--hello PATH] [--count N] [--rounds N]
//                        [--serial-rounds N] [--hello-rounds N] [--identify-rounds N]
//                        [--check-count N] [--check-rounds N] [--sweep N] [--against PATH]
//                        [--keep]
// --sweep N adds N rounds of `bmpreport -j T` against the floor on T threads for T = 1, 2, 4, 8 and
// the online processors, which shows how each side scales. --against PATH times another bmpreport,
// say the build before a change, against this one in rounds of their own: `-o OUT -r IN`, both
// check rows and `BITMAP > /dev/null`, each as this one's time over the other's.
// The floor is this program too, started as `qbs_batch_bench floor PLAN IN OUT [THREADS]`, so that
// process start-up is on both sides of its ratio; THREADS, by default the online processors, is
// there to see how the floor scales. The read floor is `qbs_batch_bench readfloor PLAN IN THREADS`.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BitmapBuilder.h"
#include "Timing.h"
#include "bitmap/BitmapHeaders.h"
#include "render/TextView.h"
#include "report/BitmapAnalysis.h"
#include "report/ReportSections.h"
#include "report/ReportText.h"

namespace {

constexpr uint16_t kDepths[] = {1, 4, 8, 16, 24, 32};
constexpr size_t kDepthCount = sizeof kDepths / sizeof kDepths[0];
// The report reads at most 10000 pixels of 4 bytes; only that much of each bitmap is written, the
// rest of its pixels is a hole, which keeps the folder small in memory.
constexpr uint32_t kMaxSampleBytes = 10000 * 4;

// What the report of one bitmap reads after the 54 header bytes, and how long it is.
struct Entry {
    std::string name;
    uint32_t paletteOffset = 0;
    uint32_t paletteBytes = 0;
    uint32_t sampleOffset = 0;
    uint32_t sampleBytes = 0;
    uint32_t reportBytes = 0;
};

struct Folder {
    std::vector<Entry> entries;
    uint32_t perDepth[kDepthCount] = {};
    uint32_t cutShort = 0, wrongMagic = 0, offsetPastEnd = 0;
    uint64_t bytesWritten = 0;
    uint64_t apparentBytes = 0;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "qbs_batch_bench: %s\n", what.c_str());
    std::exit(1);
}

[[noreturn]] void FailErrno(const std::string& what) { Fail(what + ": " + std::strerror(errno)); }

// splitmix64: a fixed seed gives the same folder on every run and every machine.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
    void Fill(std::vector<uint8_t>& out, size_t count) {
        for (size_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(Next() >> 56));
    }

private:
    uint64_t state_;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t length) {
    const size_t stored = std::min<uint64_t>(bytes.size(), length);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), stored) != static_cast<ssize_t>(stored) ||
        ftruncate(fd, static_cast<off_t>(length)) != 0 || close(fd) != 0) {
        FailErrno(path);
    }
}

// Mixed depths and sizes; about one bitmap in a hundred is broken in one of three ways.
Folder WriteFolder(const std::string& path, uint32_t count) {
    if (mkdir(path.c_str(), 0755) != 0) FailErrno(path);
    Folder folder;
    Random random(20261221);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t depthIndex = random.Below(kDepthCount);
        qbs_test::Bitmap bitmap;
        bitmap.bitsPerPixel = kDepths[depthIndex];
        bitmap.width = static_cast<int32_t>(1 + random.Below(400));
        bitmap.height = static_cast<int32_t>(1 + random.Below(300));
        const bool broken = i % 100 == 50;
        const uint32_t damage = (i / 100) % 3;
        // A sample read past the end needs a depth that samples.
        if (broken && damage == 2) bitmap.bitsPerPixel = 24;
        if (bitmap.bitsPerPixel <= 8) random.Fill(bitmap.palette, (size_t{1} << bitmap.bitsPerPixel) * 4);
        const uint32_t rowBytes =
            (static_cast<uint32_t>(bitmap.width) * bitmap.bitsPerPixel + 31) / 32 * 4;
        const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(bitmap.height);
        random.Fill(bitmap.pixels, std::min(pixelBytes, kMaxSampleBytes));
        uint64_t length = 54 + bitmap.palette.size() + pixelBytes;
        bitmap.fileSize = static_cast<int64_t>(length);
        bitmap.imageSize = pixelBytes;
        if (broken && damage == 0) {
            length = random.Below(54);  // no whole info header, maybe not even the file header
            ++folder.cutShort;
        } else if (broken && damage == 1) {
            bitmap.magic = 0x5089;  // what a PNG file starts with
            ++folder.wrongMagic;
        } else if (broken && damage == 2) {
            bitmap.pixelDataOffset = static_cast<int64_t>(length + 4096);
            ++folder.offsetPastEnd;
        } else {
            ++folder.perDepth[depthIndex];
        }
        char name[32];
        std::snprintf(name, sizeof name, "bitmap-%04u.bmp", i);
        Entry entry;
        entry.name = name;
        folder.entries.push_back(entry);
        const std::vector<uint8_t> bytes = bitmap.Bytes();
        WriteFile(path + "/" + name, bytes, length);
        folder.bytesWritten += std::min<uint64_t>(bytes.size(), length);
        folder.apparentBytes += length;
    }
    return folder;
}

// Runs the analysis that bmpreport runs, on the path that its walk will give each bitmap, so that
// the report sizes match to the byte, the File: line included, and the line after the report of
// a header that the report does not show; the reads are taken from the same record, as the
// library makes them.
void MeasureReports(const std::string& path, Folder& folder) {
    qbs::AnalysisOptions options;
    options.measureLength = options.readDeclaredHeader = true;
    for (Entry& entry : folder.entries) {
        const std::string bitmapPath = path + "/" + entry.name;
        qbs::BitmapAnalysis analysis;
        qbs::AnalyzeBitmapFile(bitmapPath.c_str(), options, analysis);
        qbs::ReportText text;
        qbs::WriteTextView(text, analysis);
        if (text.failed()) Fail("no report for " + bitmapPath);
        entry.reportBytes = static_cast<uint32_t>(text.size());
        if (analysis.failure != qbs::Failure::kNone) continue;
        if (analysis.hasPalette && analysis.palette.listed != 0) {
            entry.paletteOffset = qbs::PaletteOffset(analysis.info);
            entry.paletteBytes = analysis.palette.listed * qbs::kPaletteEntryBytes;
        }
        const uint16_t bits = analysis.info.bitsPerPixel;
        if (bits == 24 || bits == 32) {
            entry.sampleOffset = analysis.file.pixelDataOffset;
            entry.sampleBytes =
                std::min<uint32_t>(qbs::TotalPixels(analysis.info), 10000) * qbs::BytesPerPixel(analysis.info);
        }
    }
}

void WritePlan(const std::string& path, const Folder& folder) {
    std::FILE* plan = std::fopen(path.c_str(), "w");
    if (plan == nullptr) FailErrno(path);
    for (const Entry& e : folder.entries) {
        std::fprintf(plan, "%s %u %u %u %u %u\n", e.name.c_str(), e.paletteOffset, e.paletteBytes,
                     e.sampleOffset, e.sampleBytes, e.reportBytes);
    }
    if (std::fclose(plan) != 0) FailErrno(path);
}

std::string BaseName(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

unsigned OnlineProcessors() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 1u;
}

// ---- The floor, a process of its own ----

struct FloorJob {
    std::string bitmapPath;
    std::string reportPath;
    uint32_t paletteOffset, paletteBytes, sampleOffset, sampleBytes, reportBytes;
};

// The plan's jobs: the bitmaps of IN, each with the report it gets below REPORT_FOLDER.
std::vector<FloorJob> ReadPlan(const char* planPath, const std::string& in, const std::string& reportFolder) {
    std::FILE* plan = std::fopen(planPath, "r");
    if (plan == nullptr) FailErrno(planPath);
    std::vector<FloorJob> jobs;
    char name[256];
    FloorJob job;
    while (std::fscanf(plan, "%255s %u %u %u %u %u", name, &job.paletteOffset, &job.paletteBytes,
                       &job.sampleOffset, &job.sampleBytes, &job.reportBytes) == 6) {
        job.bitmapPath = in + "/" + name;
        job.reportPath = reportFolder + "/" + name + ".txt";
        jobs.push_back(job);
    }
    std::fclose(plan);
    return jobs;
}

// Runs work(job, buffer) for every job on COUNT threads, each taking the next job; 1 if any
// returned false.
template <typename Work>
int RunOnThreads(const std::vector<FloorJob>& jobs, unsigned count, const Work& work) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto thread = [&] {
        std::vector<uint8_t> buffer(kMaxSampleBytes);
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs.size();) {
            if (!work(i, jobs[i], buffer)) failed = true;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < count; ++i) threads.emplace_back(thread);
    for (std::thread& running : threads) running.join();
    return failed ? 1 : 0;
}

// Nothing but the file operations of each report, on as many threads as bmpreport starts by
// default, each taking the next bitmap. The plan stands in for listing the folder: one read. Each
// report goes where bmpreport puts it, the same way: a new temporary file in the report's folder,
// opened relative to the folder, then renamed to the report's name, which is free in a first run.
int RunFloor(const char* planPath, const std::string& in, const std::string& out, unsigned count) {
    const std::string reportFolder = out + "/" + BaseName(in);
    const std::vector<FloorJob> jobs = ReadPlan(planPath, in, reportFolder);
    uint32_t longest = 0;
    for (const FloorJob& job : jobs) longest = std::max(longest, job.reportBytes);
    // bmpreport makes the folder of its reports too, once, and holds it open.
    if (mkdir(reportFolder.c_str(), 0777) != 0 && errno != EEXIST) FailErrno(reportFolder);
    const int folder = open(reportFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) FailErrno(reportFolder);

    const std::vector<char> report(longest, '.');
    const int failed = RunOnThreads(jobs, count, [&](size_t i, const FloorJob& j, std::vector<uint8_t>& buffer) {
        bool ok = true;
        const int bitmap = open(j.bitmapPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (bitmap < 0) ok = false;
        if (read(bitmap, buffer.data(), 54) < 0) ok = false;
        if (j.paletteBytes != 0 && pread(bitmap, buffer.data(), j.paletteBytes, j.paletteOffset) < 0) {
            ok = false;
        }
        if (j.sampleBytes != 0 && pread(bitmap, buffer.data(), j.sampleBytes, j.sampleOffset) < 0) {
            ok = false;
        }
        char temporary[48];
        std::snprintf(temporary, sizeof temporary, ".floor-%zu.tmp", i);
        const int fd = openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        struct stat status;
        if (fd < 0 || fstat(fd, &status) != 0 ||
            write(fd, report.data(), j.reportBytes) != static_cast<ssize_t>(j.reportBytes)) {
            ok = false;
        }
        close(fd);
        close(bitmap);
        const std::string reportName = BaseName(j.reportPath);
        if (renameat2(folder, temporary, folder, reportName.c_str(), RENAME_NOREPLACE) != 0) ok = false;
        return ok;
    });
    close(folder);
    return failed;
}

// What `bmpreport --check` cannot do without: per bitmap, the reads of its analysis, nothing
// written. The plan stands in for listing the folder.
int RunReadFloor(const char* planPath, const std::string& in, unsigned count) {
    const std::vector<FloorJob> jobs = ReadPlan(planPath, in, "");
    return RunOnThreads(jobs, count, [](size_t, const FloorJob& j, std::vector<uint8_t>& buffer) {
        bool ok = true;
        const int bitmap = open(j.bitmapPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (bitmap < 0 || read(bitmap, buffer.data(), 54) < 0) ok = false;
        if (j.paletteBytes != 0 && pread(bitmap, buffer.data(), j.paletteBytes, j.paletteOffset) < 0) {
            ok = false;
        }
        for (uint32_t done = 0; done < j.sampleBytes;) {
            const size_t chunk = std::min<size_t>(j.sampleBytes - done, buffer.size());
            const ssize_t got = pread(bitmap, buffer.data(), chunk, static_cast<off_t>(j.sampleOffset) + done);
            if (got <= 0) {
                if (got < 0) ok = false;
                break;
            }
            done += static_cast<uint32_t>(got);
        }
        close(bitmap);
        return ok;
    });
}

// ---- Timing processes ----

using qbs_bench::Command;
using qbs_bench::Median;
using qbs_bench::Minimum;
using qbs_bench::Now;
using qbs_bench::Spawner;

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveTree(const std::string& path) {
    if (access(path.c_str(), F_OK) != 0) return;
    if (nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS) != 0) FailErrno("removing " + path);
}

// Every run starts from an empty report folder, as a first run would; made outside the clock.
void ResetOutput(const std::string& out) {
    RemoveTree(out);
    if (mkdir(out.c_str(), 0755) != 0) FailErrno(out);
}

// After every timed run, outside the clock: each report is there with the length the floor
// writes, so both sides of a ratio did the same work.
void CheckReports(const std::string& reportFolder, const Folder& folder, const char* what) {
    for (const Entry& e : folder.entries) {
        const std::string path = reportFolder + "/" + e.name + ".txt";
        struct stat status;
        if (stat(path.c_str(), &status) != 0) FailErrno(std::string(what) + ": " + path);
        if (static_cast<uint64_t>(status.st_size) != e.reportBytes) {
            Fail(std::string(what) + ": " + path + " has " + std::to_string(status.st_size) +
                 " bytes, not " + std::to_string(e.reportBytes));
        }
    }
}

std::string TemporaryFolder() {
    // In memory where the system has it, so that no disk takes part in the times.
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                          : temporary != nullptr       ? temporary
                                                       : "/tmp";
    pattern += "/qbs-batch-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) FailErrno("mkdtemp");
    return pattern;
}

std::string SelfPath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) FailErrno("/proc/self/exe");
    return std::string(path, static_cast<size_t>(length));
}

// The program's path as the shell's `command -v` finds it; empty when it is not installed.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

std::string Duration(double seconds) {
    char text[32];
    if (seconds >= 1) {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    } else {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    }
    return text;
}

// Two programs timed in the same rounds; ratios are of a round's first to its second.
struct Pair {
    std::vector<double> first, second, ratio;
};

struct Options {
    std::string bmpreport;
    std::string hello;
    uint32_t count = 2400;
    uint32_t rounds = 30;
    uint32_t serialRounds = 9;
    uint32_t helloRounds = 200;
    uint32_t identifyRounds = 3;
    uint32_t sweepRounds = 0;
    uint32_t checkCount = 20000;
    uint32_t checkRounds = 15;
    std::string against;
    bool keep = false;
};

uint32_t Number(const char* text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != 0 || value == 0 || value > 1000000) Fail(std::string("not a count: ") + text);
    return static_cast<uint32_t>(value);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
#if defined(QBS_BMPREPORT)
    options.bmpreport = QBS_BMPREPORT;
#endif
#if defined(QBS_HELLO)
    options.hello = QBS_HELLO;
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--keep") {
            options.keep = true;
            continue;
        }
        if (i + 1 == argc) Fail("missing value after " + option);
        const char* value = argv[++i];
        if (option == "--bmpreport") options.bmpreport = value;
        else if (option == "--hello") options.hello = value;
        else if (option == "--count") options.count = Number(value);
        else if (option == "--rounds") options.rounds = Number(value);
        else if (option == "--serial-rounds") options.serialRounds = Number(value);
        else if (option == "--hello-rounds") options.helloRounds = Number(value);
        else if (option == "--identify-rounds") options.identifyRounds = Number(value);
        else if (option == "--sweep") options.sweepRounds = Number(value);
        else if (option == "--check-count") options.checkCount = Number(value);
        else if (option == "--check-rounds") options.checkRounds = Number(value);
        else if (option == "--against") options.against = value;
        else Fail("unknown option " + option);
    }
    if (options.bmpreport.empty()) Fail("--bmpreport PATH is needed");
    if (options.hello.empty()) Fail("--hello PATH is needed");
    return options;
}

void Progress(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "floor") == 0) {
        return RunFloor(argv[2], argv[3], argv[4], argc == 6 ? Number(argv[5]) : OnlineProcessors());
    }
    if (argc == 5 && std::strcmp(argv[1], "readfloor") == 0) {
        return RunReadFloor(argv[2], argv[3], Number(argv[4]));
    }
    const Options options = ParseOptions(argc, argv);

    const std::string work = TemporaryFolder();
    // A run that fails half-way must not leave 130 MB behind in the shared memory of the machine.
    static std::string leftover;
    if (!options.keep) {
        leftover = work;
        std::atexit([] { nftw(leftover.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS); });
    }
    const std::string in = work + "/in";
    const std::string out = work + "/out";
    const std::string reportFolder = out + "/" + BaseName(in);
    const std::string planPath = work + "/plan.txt";
    Progress("writing the folder...\n");
    Folder folder = WriteFolder(in, options.count);
    MeasureReports(in, folder);
    WritePlan(planPath, folder);
    // The check rows' folder, large enough that starting the process is a small part of a run.
    const std::string checkIn = work + "/check-in";
    const std::string checkPlanPath = work + "/check-plan.txt";
    Folder checkFolder = WriteFolder(checkIn, options.checkCount);
    MeasureReports(checkIn, checkFolder);
    // A check takes no pixel sample, but decodes every pixel: it reads the pixel data from its
    // offset to the end of the file.
    for (Entry& entry : checkFolder.entries) {
        qbs::BitmapAnalysis analysis;
        qbs::AnalyzeBitmapFile((checkIn + "/" + entry.name).c_str(), qbs::AnalysisOptions{}, analysis);
        struct stat status;
        if (stat((checkIn + "/" + entry.name).c_str(), &status) != 0) FailErrno(entry.name);
        const uint64_t length = static_cast<uint64_t>(status.st_size);
        const uint32_t offset = analysis.hasFileHeader ? analysis.file.pixelDataOffset : 0;
        const bool decoded = analysis.failure == qbs::Failure::kNone && offset < length;
        entry.sampleOffset = decoded ? offset : 0;
        entry.sampleBytes = decoded ? static_cast<uint32_t>(length - offset) : 0;
    }
    WritePlan(checkPlanPath, checkFolder);

    // An ordinary 24-bit bitmap for the report on standard output, outside the folder.
    const std::string single = work + "/single24.bmp";
    {
        qbs_test::Bitmap bitmap;
        bitmap.width = 100;
        bitmap.height = 100;
        bitmap.bitsPerPixel = 24;
        Random random(24);
        random.Fill(bitmap.pixels, 100 * 100 * 3);
        bitmap.imageSize = 100 * 100 * 3;
        const std::vector<uint8_t> bytes = bitmap.Bytes();
        WriteFile(single, bytes, bytes.size());
    }

    const Command floor({SelfPath(), "floor", planPath, in, out});
    const Command batch({options.bmpreport, "-o", out, "-r", in});
    const Command report({options.bmpreport, single});
    const Command hello({options.hello});
    std::vector<Command> serial;
    for (const Entry& e : folder.entries) {
        serial.emplace_back(std::vector<std::string>{options.bmpreport, in + "/" + e.name,
                                                     reportFolder + "/" + e.name + ".txt"});
    }
    const std::string identifyPath = FindProgram("identify");
    std::vector<std::string> identifyWords{identifyPath};
    for (const Entry& e : folder.entries) identifyWords.push_back(in + "/" + e.name);
    const Command identify(identifyWords);

    Spawner spawner;
    Random order(7);
    int status = 0;
    const auto floorRun = [&](const Command& command) {
        ResetOutput(out);
        const double seconds = spawner.Run(command, &status);
        if (status != 0) Fail("the floor failed");
        CheckReports(reportFolder, folder, "floor");
        return seconds;
    };
    const auto batchRun = [&](const Command& command) {
        ResetOutput(out);
        const double seconds = spawner.Run(command, &status);
        // 1 is its status when some bitmaps failed, as the broken ones do.
        if (status > 1) Fail("bmpreport -o OUT -r IN ended with " + std::to_string(status));
        CheckReports(reportFolder, folder, "bmpreport -o OUT -r IN");
        return seconds;
    };
    const auto runFloor = [&] { return floorRun(floor); };
    const auto runBatch = [&] { return batchRun(batch); };
    const auto runSerial = [&] {
        ResetOutput(out);
        if (mkdir(reportFolder.c_str(), 0755) != 0) FailErrno(reportFolder);
        double seconds = 0;
        for (const Command& command : serial) {
            seconds += spawner.Run(command, &status);
            if (status > 1) Fail("bmpreport BITMAP REPORT ended with " + std::to_string(status));
        }
        CheckReports(reportFolder, folder, "bmpreport BITMAP REPORT");
        return seconds;
    };
    const auto runReport = [&] {
        const double seconds = spawner.Run(report, &status);
        if (status != 0) Fail("bmpreport BITMAP ended with " + std::to_string(status));
        return seconds;
    };
    const auto runHello = [&] {
        const double seconds = spawner.Run(hello, &status);
        if (status != 0) Fail("hello ended with " + std::to_string(status));
        return seconds;
    };
    const auto runIdentify = [&] { return spawner.Run(identify, &status); };
    const unsigned processors = OnlineProcessors();
    const Command check({options.bmpreport, "--check", "-r", checkIn});
    const Command checkSingle({options.bmpreport, "--check", "-j", "1", "-r", checkIn});
    const Command readFloor({SelfPath(), "readfloor", checkPlanPath, checkIn, std::to_string(processors)});
    const Command readFloorSingle({SelfPath(), "readfloor", checkPlanPath, checkIn, "1"});
    const auto checkRun = [&](const Command& command) {
        const double seconds = spawner.Run(command, &status);
        // 1: some bitmaps are not ok, as the broken ones are not.
        if (status > 1) Fail("bmpreport --check -r IN ended with " + std::to_string(status));
        return seconds;
    };
    const auto readFloorRun = [&](const Command& command) {
        const double seconds = spawner.Run(command, &status);
        if (status != 0) Fail("the read floor failed");
        return seconds;
    };

    // Each round runs both sides, the one first that a coin picks.
    const auto timePair = [&](uint32_t rounds, const auto& first, const auto& second, const char* what) {
        Pair pair;
        Progress(what);
        for (uint32_t round = 0; round < rounds; ++round) {
            double a = 0, b = 0;
            if (order.Below(2) == 0) {
                a = first();
                b = second();
            } else {
                b = second();
                a = first();
            }
            pair.first.push_back(a);
            pair.second.push_back(b);
            pair.ratio.push_back(a / b);
            if (round % 10 == 9 || round + 1 == rounds) Progress(".");
        }
        Progress("\n");
        return pair;
    };

    // Once of each, untimed: the caches, and a check that every side works.
    runFloor();
    runBatch();
    runReport();
    runHello();
    checkRun(check);
    readFloorRun(readFloor);
    const Pair checkPair = timePair(options.checkRounds, [&] { return checkRun(check); },
                                    [&] { return readFloorRun(readFloor); },
                                    "bmpreport --check against the read floor");
    const Pair checkSinglePair = timePair(options.checkRounds, [&] { return checkRun(checkSingle); },
                                          [&] { return readFloorRun(readFloorSingle); },
                                          "bmpreport --check -j 1 against the read floor on 1 thread");
    const Pair checkJobsPair = timePair(options.checkRounds, [&] { return checkRun(check); },
                                        [&] { return checkRun(checkSingle); },
                                        "bmpreport --check against bmpreport --check -j 1");
    const Pair batchPair = timePair(options.rounds, runBatch, runFloor, "bmpreport -o against the floor");
    const Pair serialPair =
        timePair(options.serialRounds, runSerial, runBatch, "one process per bitmap against bmpreport -o");
    const Pair helloPair =
        timePair(options.helloRounds, runReport, runHello, "bmpreport BITMAP against hello world");
    Pair identifyPair;
    if (!identifyPath.empty()) {
        identifyPair = timePair(options.identifyRounds, runIdentify, runBatch, "identify");
    }

    const unsigned threads = OnlineProcessors();
    std::vector<std::pair<unsigned, Pair>> sweep;
    if (options.sweepRounds > 0) {
        for (const unsigned count : {1u, 2u, 4u, 8u, threads}) {
            if (count > threads || (!sweep.empty() && sweep.back().first >= count)) continue;
            const std::string text = std::to_string(count);
            const Command floorOn({SelfPath(), "floor", planPath, in, out, text});
            const Command batchOn({options.bmpreport, "-j", text, "-o", out, "-r", in});
            const std::string what = "-j " + text + " against the floor on " + text + " threads";
            sweep.emplace_back(count, timePair(
                options.sweepRounds, [&] { return batchRun(batchOn); },
                [&] { return floorRun(floorOn); }, what.c_str()));
        }
    }

    // The other bmpreport, on the same folders, in rounds of its own.
    std::vector<std::pair<std::string, Pair>> others;
    if (!options.against.empty()) {
        const std::string& other = options.against;
        const Command otherBatch({other, "-o", out, "-r", in});
        const Command otherCheck({other, "--check", "-r", checkIn});
        const Command otherCheckSingle({other, "--check", "-j", "1", "-r", checkIn});
        const Command otherReport({other, single});
        others.emplace_back("`bmpreport -o OUT -r IN`",
                             timePair(options.rounds, runBatch, [&] { return batchRun(otherBatch); },
                                      "-o against the other bmpreport"));
        others.emplace_back("`bmpreport --check -r IN`",
                             timePair(options.checkRounds, [&] { return checkRun(check); },
                                      [&] { return checkRun(otherCheck); },
                                      "--check against the other bmpreport"));
        others.emplace_back("`bmpreport --check -j 1 -r IN`",
                             timePair(options.checkRounds, [&] { return checkRun(checkSingle); },
                                      [&] { return checkRun(otherCheckSingle); },
                                      "--check -j 1 against the other bmpreport"));
        others.emplace_back("`bmpreport BITMAP > /dev/null`",
                             timePair(options.helloRounds, runReport, [&] {
                                 const double seconds = spawner.Run(otherReport, &status);
                                 if (status != 0) Fail("the other bmpreport BITMAP ended with " +
                                                       std::to_string(status));
                                 return seconds;
                             }, "BITMAP against the other bmpreport"));
    }

    const size_t n = folder.entries.size();
    std::printf("Folder: %zu bitmaps in %s, %.1f MB written, %.1f MB with the holes;\n", n,
                work.substr(0, work.find_last_of('/')).c_str(),
                static_cast<double>(folder.bytesWritten) / 1e6,
                static_cast<double>(folder.apparentBytes) / 1e6);
    for (size_t d = 0; d < kDepthCount; ++d) {
        std::printf("%u of %u bit%s, ", folder.perDepth[d], kDepths[d], kDepths[d] == 1 ? "" : "s");
    }
    std::printf("and %u broken\n(%u cut short, %u with another magic, %u with the pixel data past "
                "the end). %u threads on both sides\nof the first row.\n\n",
                folder.cutShort + folder.wrongMagic + folder.offsetPastEnd, folder.cutShort,
                folder.wrongMagic, folder.offsetPastEnd, threads);
    std::printf("| Case | Median (min) | Compared with | Its median (min) | Ratio | Goal | Met |\n");
    std::printf("|---|---:|---|---:|---:|---:|---|\n");
    const auto row = [](const std::string& name, const Pair& pair, const std::string& against,
                        const char* goal, bool met, bool reference) {
        std::printf("| %s | %s (%s) | %s | %s (%s) | %.2f | %s | %s |\n", name.c_str(),
                    Duration(Median(pair.first)).c_str(), Duration(Minimum(pair.first)).c_str(),
                    against.c_str(), Duration(Median(pair.second)).c_str(),
                    Duration(Minimum(pair.second)).c_str(), Median(pair.ratio), goal,
                    reference ? "" : met ? "yes" : "no");
    };
    const double batchRatio = Median(batchPair.ratio);
    row("`bmpreport -o OUT -r IN`, " + std::to_string(threads) + " jobs", batchPair,
        "batch I/O floor, " + std::to_string(threads) + " threads", "<= 1.5", batchRatio <= 1.5, false);
    // The ratio here is the speed-up: the serial processes over the batch run of the same round.
    row("one `bmpreport BITMAP REPORT` per bitmap, serially (" + std::to_string(n) + " processes)",
        serialPair, "`bmpreport -o OUT -r IN`", ">= 100", Median(serialPair.ratio) >= 100, false);
    row("`bmpreport BITMAP > /dev/null` (100 x 100, 24 bits)", helloPair, "C hello world",
        "<= 1.5", Median(helloPair.ratio) <= 1.5, false);
    if (!identifyPath.empty()) {
        row("`identify` over the folder (reference)", identifyPair, "`bmpreport -o OUT -r IN`", "",
            false, true);
    } else {
        std::printf("| `identify` over the folder (reference) | not installed | | | | | |\n");
    }
    const std::string checkBitmaps = std::to_string(checkFolder.entries.size()) + " bitmaps";
    row("`bmpreport --check -r IN`, " + std::to_string(processors) + " jobs, " + checkBitmaps,
        checkPair, "read floor, " + std::to_string(processors) + " threads", "<= 2",
        Median(checkPair.ratio) <= 2, false);
    row("`bmpreport --check -j 1 -r IN`, " + checkBitmaps, checkSinglePair, "read floor, 1 thread",
        "<= 2", Median(checkSinglePair.ratio) <= 2, false);
    row("`bmpreport --check -r IN`, " + std::to_string(processors) + " jobs, " + checkBitmaps,
        checkJobsPair, "`bmpreport --check -j 1 -r IN`", "<= 1", Median(checkJobsPair.ratio) <= 1,
        false);
    std::printf("\nPer bitmap: `bmpreport -o OUT -r IN` %.2f us, the floor %.2f us, one process "
                "%.0f us.\nRounds: %u of the first row, %u of the second, %u of the third",
                Median(batchPair.first) / static_cast<double>(n) * 1e6,
                Median(batchPair.second) / static_cast<double>(n) * 1e6,
                Median(serialPair.first) / static_cast<double>(n) * 1e6, options.rounds,
                options.serialRounds, options.helloRounds);
    if (!identifyPath.empty()) std::printf(", %u of identify", options.identifyRounds);
    std::printf(", %u of each check row", options.checkRounds);
    // What bounds the second row: even a batch as fast as its floor is this much faster.
    std::printf(".\nOne process per bitmap takes %.0f times the floor's time per bitmap.\n",
                Median(serialPair.first) / Median(batchPair.second));

    if (!others.empty()) {
        std::printf("\nThis bmpreport against %s, in rounds of their own:\n\n",
                    options.against.c_str());
        std::printf("| Case | This one | The other | Ratio |\n|---|---:|---:|---:|\n");
        for (const auto& [name, pair] : others) {
            std::printf("| %s | %s (%s) | %s (%s) | %.3f |\n", name.c_str(),
                        Duration(Median(pair.first)).c_str(), Duration(Minimum(pair.first)).c_str(),
                        Duration(Median(pair.second)).c_str(),
                        Duration(Minimum(pair.second)).c_str(), Median(pair.ratio));
        }
    }

    if (!sweep.empty()) {
        std::printf("\n`bmpreport -j T -o OUT -r IN` against the floor on T threads, %u rounds:\n\n",
                    options.sweepRounds);
        std::printf("| Threads | bmpreport | Floor | Ratio | bmpreport a bitmap | Floor a bitmap |\n");
        std::printf("|---:|---:|---:|---:|---:|---:|\n");
        for (const auto& [count, pair] : sweep) {
            std::printf("| %u | %s | %s | %.2f | %.2f us | %.2f us |\n", count,
                        Duration(Median(pair.first)).c_str(), Duration(Median(pair.second)).c_str(),
                        Median(pair.ratio), Median(pair.first) / static_cast<double>(n) * 1e6,
                        Median(pair.second) / static_cast<double>(n) * 1e6);
        }
    }

    return 0;
}

#include "Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "Console.h"
#include "FileSystem.h"
#include "render/DataFormats.h"
#include "Inputs.h"
#include "JobWindow.h"
#include "ReportClaims.h"
#include "render/ShownName.h"
#include "report/FailureReason.h"
#include "report/ReportSections.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

using qbs::BitmapAnalysis;
using qbs::PassesCheck;
using qbs::ReportText;
using qbs::WriteCheckLine;
using qbs::WriteCsvHeader;
using qbs::WriteCsvRow;
using qbs::WriteJsonLine;

// One bitmap (or one problem with a path) on its way through the run.
struct Job {
    Input input;
    std::string reportPath;  // with -o: the report file; empty for standard output
    bool collision = false;
    ReportText output;       // the rendering, for standard output or the report file
    std::string problem;     // for standard error
    bool failed = false;     // an error line, a report not written, or a collision
    bool checkFailed = false;
};

// What stays the same for every job of a run.
struct Run {
    const Arguments& arguments;
    qbs::AnalysisOptions options;
    const char* extension;
    ReplaceGuard guard;
};

const char* ExtensionOf(Format format) {
    switch (format) {
        case Format::kText: return ".txt";
        case Format::kJson: return ".json";
        case Format::kCsv: return ".csv";
    }
    return ".txt";
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && IsPathSeparator(folder.back())) return folder + name;
    return folder + kPathSeparator + name;
}

// The inputs that a report must never replace, known before the first one is written; the bitmaps
// of a walk and of a path list are guarded as they are written, by their magic.
ReplaceGuard GuardInputs(const Arguments& arguments) {
    ReplaceGuard guard;
    FileIdentity identity;
    for (const std::string& path : arguments.paths) {
        if (qbs::IdentifyFile(path.c_str(), &identity)) guard.inputs.push_back(identity);
    }
    for (const std::string& list : arguments.pathLists) {
        if (list != "-" && qbs::IdentifyFile(list.c_str(), &identity)) {
            guard.inputs.push_back(identity);
        }
    }
    return guard;
}

void Render(const Run& run, const BitmapAnalysis& analysis, ReportText& out) {
    if (run.arguments.check) return WriteCheckLine(out, analysis);
    switch (run.arguments.format) {
        case Format::kText: return qbs::WriteTextReport(out, analysis);
        case Format::kJson: return WriteJsonLine(out, analysis);
        case Format::kCsv:
            // Each report file of its own is a whole table; on standard output the header row
            // comes once, before the first row.
            if (!run.arguments.toFolder) return WriteCsvRow(out, analysis);
            WriteCsvHeader(out);
            return WriteCsvRow(out, analysis);
    }
}

// The work of a thread: the analysis, its rendering and, with -o, the report file.
void Process(const Run& run, Job& job) {
    job.output.Clear();
    job.problem.clear();
    job.failed = false;
    job.checkFailed = false;
    if (!job.input.isBitmap) {
        job.problem = job.input.problem;
        job.failed = true;
        return;
    }
    if (job.collision) {
        job.problem = "will not overwrite just-created '" + qbs::ShownName(job.reportPath) +
                      "' with the report of '" + qbs::ShownName(job.input.path) + "'";
        job.failed = true;
        return;
    }
    BitmapAnalysis analysis;
    qbs::AnalysisOptions options = run.options;
    options.dashIsStandardInput = job.input.standardInput;
    qbs::AnalyzeBitmapFile(job.input.path.c_str(), options, analysis);
    Render(run, analysis, job.output);
    job.failed = analysis.failure != qbs::Failure::kNone;
    job.checkFailed = !PassesCheck(analysis, run.arguments.failOnWarning ? qbs::Severity::kWarning
                                                                         : qbs::Severity::kError);
    // A check line tells its own failure.
    if (job.failed && !run.arguments.check && !run.arguments.quiet) {
        job.problem = qbs::ShownName(job.input.path) + ": " + qbs::FailureReason(analysis);
    }
    if (job.output.failed()) {
        job.problem = qbs::ShownName(job.input.path) + ": out of memory";
        job.failed = true;
        return;
    }
    if (job.reportPath.empty()) return;

    const std::size_t cut = job.reportPath.find_last_of(kPathSeparator);
    const bool text = run.arguments.format == Format::kText;
    int error = WriteReportFile(job.reportPath, job.output.data(), job.output.size(), text,
                                job.input.path, run.guard);
    if (error == ENOENT && cut != std::string::npos &&
        MakeFolders(job.reportPath.substr(0, cut), &error)) {
        error = WriteReportFile(job.reportPath, job.output.data(), job.output.size(), text,
                                job.input.path, run.guard);
    }
    if (error != 0) {
        job.problem = qbs::ShownName(job.reportPath) + ": " + ErrorText(error);
        job.failed = true;
    }
}

}  // namespace

unsigned OnlineProcessors() {
#if defined(_WIN32)
    const unsigned count = std::thread::hardware_concurrency();
#else
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
#endif
    return count > 0 ? static_cast<unsigned>(count) : 1u;
}

int RunBatch(const Arguments& arguments) {
    Run run{arguments, {}, ExtensionOf(arguments.format), {}};
    // The length of the file is needed for the anomalies, which only the data formats show.
    run.options.measureLength = arguments.check || arguments.format != Format::kText;
    // The text report reads only what it prints; the data formats read the header as declared
    // and, unless told not to, every pixel.
    run.options.readDeclaredHeader = run.options.measureLength;
    run.options.decodePixels = run.options.readDeclaredHeader && !arguments.headersOnly;
    run.options.regularFilesOnly = true;
    // A check line shows none of the color statistics.
    run.options.sampleStatistics = !arguments.check;
    if (arguments.toFolder) run.guard = GuardInputs(arguments);

    const bool progress = arguments.progress == ProgressMode::kOn ||
                          (arguments.progress == ProgressMode::kAuto && IsTerminal(2));
    Console console(progress, arguments.format == Format::kText && !arguments.check);
    if (arguments.format == Format::kCsv && !arguments.toFolder && !arguments.check) {
        ReportText header;
        WriteCsvHeader(header);
        console.Out(header.data(), header.size());
    }

    unsigned jobs = arguments.jobs != 0 ? arguments.jobs : OnlineProcessors();
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A wasm module without shared memory has one thread: the reports come one after another.
    jobs = 1;
#endif
    // Named files only: no more threads than bitmaps, and none of their own for a single one.
    if (!arguments.recursive && !arguments.hasPathList && arguments.paths.size() < jobs) {
        jobs = static_cast<unsigned>(arguments.paths.size());
    }
    // Enough reports in flight to keep every thread busy; about 8 KB each.
    const std::size_t slots = std::min<std::size_t>(64 * std::size_t{jobs} + 64, 2048);
    std::unique_ptr<ReportClaims> claims;
    if (arguments.toFolder) claims = std::make_unique<ReportClaims>(slots);

    // In input order, on the producing thread, so that the first of two bitmaps gets the report.
    const auto prepare = [&](Job& job, Input&& input) {
        job.input = std::move(input);
        job.reportPath.clear();
        job.collision = false;
        if (!job.input.isBitmap || !claims) return;
        job.reportPath = JoinFolder(arguments.outputFolder, job.input.reportName + run.extension);
        job.collision = !claims->Claim(job.reportPath);
    };
    uint64_t bitmaps = 0, failed = 0, problems = 0;
    const auto emit = [&](Job& job) {
        if (job.input.isBitmap) ++bitmaps;
        if (!job.reportPath.empty() || !job.input.isBitmap) {
            // The report went to its file, or there is none.
        } else {
            console.Out(job.output.data(), job.output.size());
        }
        if (!job.problem.empty()) {
            console.Flush();
            console.Problem(job.problem);
        }
        if (!job.input.isBitmap) ++problems;
        else if (job.failed || (arguments.check && job.checkFailed)) ++failed;
    };

    // A run starts on this thread alone, a report at a time: most runs are short, and threads
    // cost more to start and to end than a short run can win back. One that lasts takes on a
    // producer of its own (this thread), an emitter and, one at a time, the workers its jobs keep
    // busy.
    const auto start = std::chrono::steady_clock::now();
    const auto switchAfter = std::chrono::milliseconds(4);
    bool threaded = false;
    Job single;
    JobWindow window(slots);
    std::vector<std::unique_ptr<Job>> jobSlots(window.Slots());
    const auto slot = [&](uint64_t sequence) -> Job& {
        std::unique_ptr<Job>& job = jobSlots[window.SlotOf(sequence)];
        if (!job) job.reset(new Job);  // made when first used: a short run pays for no more
        return *job;
    };
    std::vector<std::thread> workers;
    const auto grow = [&](bool wanted) {
        if (!wanted || workers.size() >= jobs) return;
        window.AddWorker();
        workers.emplace_back([&] {
            window.Arrive();
            uint64_t first = 0, last = 0;
            while (window.Take(&first, &last)) {
                for (uint64_t sequence = first; sequence < last; ++sequence) {
                    Process(run, slot(sequence));
                }
                window.Finish(first, last);
            }
        });
    };
    // What is written waits in the console's buffer until it fills, or until the input may keep
    // us waiting: a path list from a pipe sees each report as soon as it is made.
    std::atomic<bool> inputWaits{false};
    auto lastFlush = start;
    const auto emitter = [&] {
        const auto idle = [&] {
            const auto now = std::chrono::steady_clock::now();
            if (inputWaits.load(std::memory_order_relaxed) ||
                now - lastFlush >= std::chrono::milliseconds(100)) {
                console.Flush();
                lastFlush = now;
            }
            console.Progress(bitmaps, window.Known());
        };
        while (const uint64_t ready = window.Ready(idle)) {
            const uint64_t next = window.Emitted();
            for (uint64_t sequence = next; sequence < next + ready; ++sequence) {
                emit(slot(sequence));
            }
            window.Release(ready);
            console.Progress(bitmaps, window.Known());
        }
    };
    std::thread emitting;

    ProduceInputs(
        arguments,
        [&](Input&& input) {
            if (threaded) {
                uint64_t sequence;
                while ((sequence = window.Acquire(workers.size() < jobs)) == JobWindow::kStartWorker) {
                    grow(true);
                }
                prepare(slot(sequence), std::move(input));
                grow(window.Publish());
                return;
            }
            prepare(single, std::move(input));
            Process(run, single);
            emit(single);
            console.Progress(bitmaps, bitmaps);
            if (jobs > 1 && std::chrono::steady_clock::now() - start >= switchAfter) {
                threaded = true;
                emitting = std::thread(emitter);
            }
        },
        [&](bool waits) {
            if (!threaded) {
                if (waits) console.Flush();
                return;
            }
            inputWaits.store(waits, std::memory_order_relaxed);
            if (waits) grow(window.Hurry());
        });
    if (threaded) {
        grow(window.Close());
        while (workers.size() < jobs && window.AwaitWorkerWanted()) grow(true);
        emitting.join();
        for (std::thread& worker : workers) worker.join();
    }
    console.Flush();
    console.EndProgress();

    // Once a run has told more than one thing, the last line sums up all it told.
    if (failed + problems > 0 && bitmaps + problems > 1 && !arguments.quiet) {
        std::string summary = std::to_string(failed) + " of " + std::to_string(bitmaps) +
                              (arguments.check ? " bitmaps are not ok" : " bitmaps failed");
        if (problems > 0) {
            summary += "; " + std::to_string(problems) +
                       (problems == 1 ? " other problem" : " other problems");
        }
        console.Problem(summary);
    }
    return failed > 0 || problems > 0 ? 1 : 0;
}

}  // namespace bmpreport

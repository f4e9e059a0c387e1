#include "Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "AnalyzeInput.h"
#include "Console.h"
#include "ExitStatus.h"
#include "FileSystem.h"
#include "render/DataFormats.h"
#include "Inputs.h"
#include "JobWindow.h"
#include "PathList.h"
#include "ReportClaims.h"
#include "ReportFile.h"
#include "ReportFolder.h"
#include "TemporaryFiles.h"
#include "ThreadStart.h"
#include "render/ShownName.h"
#include "report/FailureReason.h"
#include "report/ReportSections.h"
#include "report/Verdict.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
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
    std::string reportPath;    // with -o: the report file as shown; empty for standard output
    std::string reportFolder;  // with -o: its folder below the report folder, and its name there
    std::string reportName;
    FolderHandle folder;       // once entered, until the report is in place
    TemporaryFile temporary;   // the report, written, waiting to be put in place
    NameHolds seen = NameHolds::kNothing;  // at the report's name when the worker looked
    FileIdentity seenIdentity;
    HeldFile seenReport;  // the report seen there, held open until it is replaced
    ReportText output;         // the rendering, for standard output or the report file
    std::string problem;       // for standard error
    bool failed = false;       // an error line, a report not written, or a collision
    bool checkFailed = false;
};

// What stays the same for every job of a run.
struct Run {
    const Arguments& arguments;
    qbs::AnalysisOptions options;
    const char* extension;
    FolderHandle reportFolder;  // with -o
    // Set once a report's name was found taken, as in a run over earlier reports: from then on
    // the workers look at the names first.
    mutable std::atomic<bool> namesTaken{false};
};

const char* ExtensionOf(Format format) {
    switch (format) {
        case Format::kText: return ".txt";
        case Format::kJson: return ".json";
        case Format::kCsv: return ".csv";
    }
    return ".txt";
}

// Each report in flight holds its folder open, and each thread's cache a few more: a walk of many
// small folders must not run out of descriptors under the usual soft limit of 1024.
void AllowDescriptors(std::size_t count) {
#if !defined(_WIN32)
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= count) return;
    limit.rlim_cur = std::min<rlim_t>(count, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
#else
    (void)count;
#endif
}

void Render(const Run& run, const BitmapAnalysis& analysis, ReportText& out) {
    if (run.arguments.check) {
        return WriteCheckLine(out, analysis, run.arguments.print0 ? qbs::CheckPath::kNulTerminated
                                                                  : qbs::CheckPath::kShown);
    }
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

// The work of a thread: the analysis, its rendering and, with -o, the report in a temporary file
// beside its name, which the emitter puts in place in the order of the inputs.
void Process(const Run& run, Job& job, FolderCache* folders) {
    job.output.Clear();
    job.problem.clear();
    job.failed = false;
    job.checkFailed = false;
    if (!job.input.isBitmap) {
        job.problem = job.input.problem;
        job.failed = true;
        return;
    }
    BitmapAnalysis analysis;
    AnalyzeInput(job.input, run.options, analysis);
    Render(run, analysis, job.output);
    // A check line judges a bitmap by its verdict, which some whose report failed still have.
    job.failed = analysis.failure != qbs::Failure::kNone &&
                 !(run.arguments.check && qbs::HasVerdict(analysis));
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

    FolderProblem problem;
    job.folder = folders->Enter(job.reportFolder, &problem);
    if (!job.folder) {
        job.problem = qbs::ShownName(problem.path) + ": " + problem.reason;
        job.failed = true;
        return;
    }
    const bool text = run.arguments.format == Format::kText;
    const int error = WriteTemporaryFile(*job.folder, job.output.data(), job.output.size(), text,
                                         &job.temporary);
    if (error != 0) {
        job.folder.reset();
        job.problem = qbs::ShownName(job.reportPath) + ": " + ErrorText(error);
        job.failed = true;
        return;
    }
    // In a run over earlier reports the look inside the one at the name is made here, on the
    // worker; the emitter only checks that the name still leads to that file. In a first run the
    // look would only slow the creations down.
    job.seen = run.namesTaken.load(std::memory_order_relaxed)
                   ? LookAtName(*job.folder, job.reportName, &job.seenIdentity, &job.seenReport)
                   : NameHolds::kNothing;
}

// True when the file at the report's name is one that an earlier bitmap of this run put in place
// there, under this name or another that leads to the same file.
bool IsCollision(const Folder& folder, const FileIdentity& found, const ReportClaims& claims) {
    const char* placedAs = claims.NameOf(found, folder.identity());
    if (placedAs == nullptr) return false;
    FileIdentity there;
    return IdentifyName(folder, placedAs, &there) && there == found;
}

// The report's name is taken: only a report replaces a report, and never one that an
// earlier bitmap of this run wrote. Returns the problem, empty when the report is in place.
std::string ReplaceOnlyAReport(Job& job, const ReportClaims& claims) {
    const Folder& folder = *job.folder;
    FileIdentity found;
    NameHolds holds = job.seen;
    if (holds == NameHolds::kNothing || !IdentifyName(folder, job.reportName, &found) ||
        !(found == job.seenIdentity)) {
        // Something else is there now.
        holds = LookAtName(folder, job.reportName, &found, &job.seenReport);
    }
    if (holds != NameHolds::kNothing && IsCollision(folder, found, claims)) {
        RemoveTemporaryFile(folder, job.temporary);
        return "will not overwrite just-created '" + qbs::ShownName(job.reportPath) +
               "' with the report of '" + qbs::ShownName(job.input.path) + "'";
    }
    if (holds != NameHolds::kNothing && holds != NameHolds::kReport) {
        RemoveTemporaryFile(folder, job.temporary);
        return qbs::ShownName(job.reportPath) + ": " + NotReplacedBecause(holds);
    }
    const Replacement replacement = ReplaceReport(folder, job.temporary, job.reportName, found);
    if (replacement.error == 0) return std::string();
    if (!replacement.keptAs.empty()) {
        return qbs::ShownName(job.reportPath) + ": changed while the report was put in place; " +
               "what was there is kept as " + qbs::ShownName(replacement.keptAs) + " in its folder";
    }
    if (replacement.error == EEXIST) {
        return qbs::ShownName(job.reportPath) + ": " + NotReplacedBecause(replacement.found);
    }
    return qbs::ShownName(job.reportPath) + ": " + ErrorText(replacement.error);
}

// On the emitter, in the order of the inputs, so that the first of two bitmaps with one report
// name gets it.
void PutReportInPlace(const Run& run, Job& job, ReportClaims& claims) {
    if (!job.folder) return;
    // Most names are free: then one rename, which fails if anything came there.
    const int error = job.seen != NameHolds::kNothing
                          ? EEXIST
                          : PutInPlaceIfFree(*job.folder, job.temporary, job.reportName);
    if (error == EEXIST) {
        run.namesTaken.store(true, std::memory_order_relaxed);
        job.problem = ReplaceOnlyAReport(job, claims);
    } else if (error != 0) {
        job.problem = qbs::ShownName(job.reportPath) + ": " + ErrorText(error);
    }
    if (job.problem.empty()) {
        claims.Record(job.temporary.identity, job.folder->identity(), job.reportName);
    } else {
        job.failed = true;
    }
    job.seenReport.Close();
    job.folder.reset();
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

    const bool progress = arguments.progress == ProgressMode::kOn ||
                          (arguments.progress == ProgressMode::kAuto && IsTerminal(2));
    Console console(progress, arguments.format == Format::kText && !arguments.check);
    if (arguments.toFolder) {
        // Before any work: a report folder that cannot be made fails the run with one message.
        FolderProblem problem;
        run.reportFolder = OpenNamedFolder(arguments.outputFolder, &problem);
        if (!run.reportFolder) {
            console.Problem(qbs::ShownName(problem.path) + ": " + problem.reason);
            return 1;
        }
    }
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
    const std::size_t slots =
        std::min<std::size_t>(64 * std::size_t{jobs} + 64, kMaxTemporaryFiles - 1);
    ReportClaims claims;
    // An interrupt removes the temporary files in flight and leaves no progress line behind.
    SetInterruptHook(EraseProgressLineNow);
    if (arguments.toFolder || progress) PrepareTemporaryFiles();
    if (arguments.toFolder || arguments.recursive) {
        // A descriptor for every report in flight, the folders they are in, and those that a walk
        // holds on its way down (one a level, two bytes of the longest path at least).
        AllowDescriptors(slots + std::size_t{jobs} * FolderCache::kEntries +
                         (arguments.recursive ? LongestPath() / 2 : 0) + 64);
    }
    const auto newFolderCache = [&] {
        return FolderCache(run.reportFolder, arguments.outputFolder);
    };

    const auto prepare = [&](Job& job, Input&& input) {
        job.input = std::move(input);
        job.reportPath.clear();
        if (!job.input.isBitmap || !arguments.toFolder) return;
        const std::string& name = job.input.reportName;
        job.reportPath = JoinPath(arguments.outputFolder, name + run.extension);
        std::size_t cut = name.size();
        while (cut > 0 && !IsPathSeparator(name[cut - 1])) --cut;
        job.reportFolder = name.substr(0, cut);
        job.reportName = name.substr(cut) + run.extension;
    };
    uint64_t bitmaps = 0, failed = 0, problems = 0, emitted = 0;
    // Named paths alone are counted before the first is read; a walk or a list only at its end.
    const bool countedAhead = !arguments.recursive && !arguments.hasPathList;
    const auto emit = [&](Job& job) {
        PutReportInPlace(run, job, claims);
        // A signal ending the run removes the temporary files before it lets anything know: a
        // report that could not be put in place since then is no failure to tell.
        if (Interrupted()) return;
        ++emitted;
        if (job.input.isBitmap) ++bitmaps;
        // A report with no file of its own goes to standard output.
        if (job.input.isBitmap && job.reportPath.empty()) {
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
    workers.reserve(jobs);
    const auto grow = [&](bool wanted) {
        if (!wanted || workers.size() >= jobs) return;
        window.AddWorker();
        std::thread worker;
        const bool started = StartThread(&worker, [&] {
            window.Arrive();
            FolderCache folders = newFolderCache();
            uint64_t first = 0, last = 0;
            while (window.Take(&first, &last)) {
                for (uint64_t sequence = first; sequence < last; ++sequence) {
                    Process(run, slot(sequence), &folders);
                }
                window.Finish(first, last);
            }
        });
        if (!started) {
            // The run goes on with the threads it has.
            window.DropWorker();
            jobs = static_cast<unsigned>(workers.size());
            return;
        }
        workers.push_back(std::move(worker));
    };
    // What is written waits in the console's buffer until it fills, or until the input may keep
    // us waiting: a path list from a pipe sees each report as soon as it is made.
    std::atomic<bool> inputWaits{false};
    auto lastFlush = start;
    const auto drawProgress = [&] {
        bool final = false;
        const uint64_t found = window.Known(&final);
        if (countedAhead) console.Progress(emitted, arguments.paths.size(), true);
        else console.Progress(emitted, found, final);
    };
    const auto emitter = [&] {
        const auto idle = [&] {
            const auto now = std::chrono::steady_clock::now();
            if (inputWaits.load(std::memory_order_relaxed) ||
                now - lastFlush >= std::chrono::milliseconds(100)) {
                console.Flush();
                lastFlush = now;
            }
            drawProgress();
        };
        while (const uint64_t ready = window.Ready(idle)) {
            const uint64_t next = window.Emitted();
            for (uint64_t sequence = next; sequence < next + ready; ++sequence) {
                emit(slot(sequence));
            }
            window.Release(ready);
            drawProgress();
        }
    };
    std::thread emitting;
    FolderCache folders = newFolderCache();  // of this thread, while it makes the reports itself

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
            Process(run, single, &folders);
            emit(single);
            console.Progress(emitted, countedAhead ? arguments.paths.size() : emitted,
                             countedAhead);
            if (jobs > 1 && std::chrono::steady_clock::now() - start >= switchAfter) {
                // Threads once the system gives a worker and the emitter; else the run stays on
                // this one.
                grow(true);
                threaded = !workers.empty() && StartThread(&emitting, emitter);
                if (!threaded) {
                    window.Close();
                    for (std::thread& worker : workers) worker.join();
                    workers.clear();
                    jobs = 1;
                }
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
    return failed > 0 || problems > 0 ? kExitFailed : kExitOk;
}

}  // namespace bmpreport

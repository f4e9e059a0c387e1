#include "Batch.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Console.h"
#include "FileSystem.h"
#include "render/DataFormats.h"
#include "Inputs.h"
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
    job.checkFailed = !PassesCheck(analysis);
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

// Keeps at most `slots` jobs between the producer and the output. Workers take them in order
// and finish them in any order; the emitter hands them on strictly in order, so the output is the
// same whatever the number of threads, and memory is bounded whatever the number of files.
//
// A report takes a few tens of microseconds, and a thread that has to wait for the lock or for
// work costs a system call and a trip through the scheduler, so the threads meet rarely: workers
// take runs of jobs, the emitter hands on every job that is done in one go, the producer waits for
// a quarter of the window to be free, and each side wakes another only when it waits.
class JobWindow {
public:
    // A slot is made when it is first used: a short run pays for no more than it needs.
    explicit JobWindow(std::size_t slots, unsigned workers)
        : jobs_(slots), done_(slots, false), workers_(workers) {}

    Job& At(uint64_t sequence) { return *jobs_[sequence % jobs_.size()]; }

    // The producer: the slot to fill next, then Publish.
    Job& Acquire() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (produced_ - emitted_ == jobs_.size()) {
            producerWaiting_ = true;
            freed_.wait(lock, [&] { return produced_ - emitted_ <= jobs_.size() * 3 / 4; });
            producerWaiting_ = false;
        }
        std::unique_ptr<Job>& slot = jobs_[produced_ % jobs_.size()];
        if (!slot) slot.reset(new Job);
        return *slot;
    }
    void Publish() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_[produced_ % jobs_.size()] = false;
        ++produced_;
        if (idleWorkers_ > 0) {
            lock.unlock();
            published_.notify_one();
        }
    }
    void Close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        published_.notify_all();
        finished_.notify_all();
    }
    uint64_t Known() {
        std::lock_guard<std::mutex> lock(mutex_);
        return produced_;
    }

    // A worker: a run of jobs [*first, *last) to process, false once every job is taken and no
    // more will come. The run is short enough to leave work for the other workers.
    bool Take(uint64_t* first, uint64_t* last) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++idleWorkers_;
        published_.wait(lock, [&] { return taken_ < produced_ || closed_; });
        --idleWorkers_;
        if (taken_ == produced_) return false;
        const uint64_t waiting = produced_ - taken_;
        const uint64_t run = std::clamp<uint64_t>(waiting / (2 * workers_), 1, 16);
        *first = taken_;
        *last = taken_ += run;
        // More left: another worker may be idle.
        if (taken_ < produced_ && idleWorkers_ > 0) {
            lock.unlock();
            published_.notify_one();
        }
        return true;
    }
    void Finish(uint64_t first, uint64_t last) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (uint64_t sequence = first; sequence < last; ++sequence) {
            done_[sequence % jobs_.size()] = true;
        }
        if (emitterWaiting_ && first <= emitted_ && emitted_ < last) {
            lock.unlock();
            finished_.notify_one();
        }
    }

    // The emitter: how many jobs from the next one on are done, waiting for at least one; 0 at
    // the end of the run. Calls idle before it waits, and at least ten times a second while it does.
    template <typename Idle>
    uint64_t Ready(Idle idle) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            uint64_t ready = 0;
            while (emitted_ + ready < produced_ && done_[(emitted_ + ready) % jobs_.size()]) ++ready;
            if (ready > 0 || (closed_ && emitted_ == produced_)) return ready;
            lock.unlock();
            idle();
            lock.lock();
            emitterWaiting_ = true;
            finished_.wait_for(lock, std::chrono::milliseconds(100), [&] {
                return (emitted_ < produced_ && done_[emitted_ % jobs_.size()]) ||
                       (closed_ && emitted_ == produced_);
            });
            emitterWaiting_ = false;
        }
    }
    uint64_t Emitted() {
        std::lock_guard<std::mutex> lock(mutex_);
        return emitted_;
    }
    void Release(uint64_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        emitted_ += count;
        if (producerWaiting_ && produced_ - emitted_ <= jobs_.size() * 3 / 4) {
            lock.unlock();
            freed_.notify_one();
        }
    }

private:
    std::vector<std::unique_ptr<Job>> jobs_;
    std::vector<bool> done_;
    const unsigned workers_;
    std::mutex mutex_;
    std::condition_variable published_, finished_, freed_;
    uint64_t produced_ = 0, taken_ = 0, emitted_ = 0;
    unsigned idleWorkers_ = 0;
    bool producerWaiting_ = false, emitterWaiting_ = false;
    bool closed_ = false;
};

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
    run.options.regularFilesOnly = true;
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
    // Named files only: no more threads than bitmaps, and none of their own for a single one.
    if (!arguments.recursive && !arguments.hasPathList && arguments.paths.size() < jobs) {
        jobs = static_cast<unsigned>(arguments.paths.size());
    }
    // Enough reports in flight to keep every thread busy; about 8 KB each.
    const std::size_t slots = std::min<std::size_t>(16 * std::size_t{jobs} + 16, 1024);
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

    if (jobs <= 1) {
        Job job;
        ProduceInputs(arguments, [&](Input&& input) {
            prepare(job, std::move(input));
            Process(run, job);
            emit(job);
            console.Flush();  // a path list is a stream: each report as soon as it is made
            console.Progress(bitmaps, bitmaps);
        });
    } else {
        JobWindow window(slots, jobs);
        std::thread producer([&] {
            ProduceInputs(arguments, [&](Input&& input) {
                prepare(window.Acquire(), std::move(input));
                window.Publish();
            });
            window.Close();
        });
        std::vector<std::thread> workers;
        for (unsigned i = 0; i < jobs; ++i) {
            workers.emplace_back([&] {
                uint64_t first = 0, last = 0;
                while (window.Take(&first, &last)) {
                    for (uint64_t sequence = first; sequence < last; ++sequence) {
                        Process(run, window.At(sequence));
                    }
                    window.Finish(first, last);
                }
            });
        }
        const auto idle = [&] {
            console.Flush();
            console.Progress(bitmaps, window.Known());
        };
        while (const uint64_t ready = window.Ready(idle)) {
            const uint64_t next = window.Emitted();
            for (uint64_t sequence = next; sequence < next + ready; ++sequence) {
                emit(window.At(sequence));
            }
            window.Release(ready);
            console.Progress(bitmaps, window.Known());
        }
        producer.join();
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

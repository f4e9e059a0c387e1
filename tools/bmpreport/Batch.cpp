#include "Batch.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Console.h"
#include "FileSystem.h"
#include "Formats.h"
#include "Inputs.h"
#include "ReportClaims.h"
#include "report/ReportSections.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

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
    if (arguments.hasPathList && arguments.pathList != "-" &&
        qbs::IdentifyFile(arguments.pathList.c_str(), &identity)) {
        guard.inputs.push_back(identity);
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
        job.problem = "will not overwrite just-created '" + job.reportPath +
                      "' with the report of '" + job.input.path + "'";
        job.failed = true;
        return;
    }
    BitmapAnalysis analysis;
    qbs::AnalyzeBitmapFile(job.input.path.c_str(), run.options, analysis);
    Render(run, analysis, job.output);
    job.failed = analysis.failure != qbs::Failure::kNone;
    job.checkFailed = !PassesCheck(analysis);
    if (job.output.failed()) {
        job.problem = job.input.path + ": out of memory";
        job.failed = true;
        return;
    }
    if (job.reportPath.empty()) return;

    const std::size_t cut = job.reportPath.find_last_of(kPathSeparator);
    int error = WriteReportFile(job.reportPath, job.output.data(), job.output.size(),
                                job.input.path, run.guard);
    if (error == ENOENT && cut != std::string::npos &&
        MakeFolders(job.reportPath.substr(0, cut), &error)) {
        error = WriteReportFile(job.reportPath, job.output.data(), job.output.size(),
                                job.input.path, run.guard);
    }
    if (error != 0) {
        job.problem = job.reportPath + ": " + ErrorText(error);
        job.failed = true;
    }
}

// Keeps at most `slots` jobs between the producer and the output. Workers take them in order
// and finish them in any order; the emitter hands them on strictly in order, so the output is the
// same whatever the number of threads, and memory is bounded whatever the number of files.
class JobWindow {
public:
    explicit JobWindow(std::size_t slots) : jobs_(slots) {
        for (auto& job : jobs_) job = std::make_unique<Job>();
        done_.assign(slots, false);
    }

    // The producer: a free slot to fill, then Publish.
    Job& Acquire() {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [&] { return produced_ - emitted_ < jobs_.size(); });
        return *jobs_[produced_ % jobs_.size()];
    }
    void Publish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_[produced_ % jobs_.size()] = false;
            ++produced_;
        }
        published_.notify_one();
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

    // A worker: the next job to process, or null once every job is taken and no more will come.
    Job* Take(uint64_t* sequence) {
        std::unique_lock<std::mutex> lock(mutex_);
        published_.wait(lock, [&] { return taken_ < produced_ || closed_; });
        if (taken_ == produced_) return nullptr;
        *sequence = taken_++;
        return jobs_[*sequence % jobs_.size()].get();
    }
    void Finish(uint64_t sequence) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_[sequence % jobs_.size()] = true;
        }
        finished_.notify_all();
    }

    // The emitter: the next job in order once it is done, or null at the end of the run. Calls
    // idle while it waits, at least ten times a second.
    template <typename Idle>
    Job* Next(Idle idle) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (emitted_ < produced_ && done_[emitted_ % jobs_.size()]) {
                return jobs_[emitted_ % jobs_.size()].get();
            }
            if (closed_ && emitted_ == produced_) return nullptr;
            lock.unlock();
            idle();
            lock.lock();
            finished_.wait_for(lock, std::chrono::milliseconds(100), [&] {
                return (emitted_ < produced_ && done_[emitted_ % jobs_.size()]) ||
                       (closed_ && emitted_ == produced_);
            });
        }
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++emitted_;
        }
        freed_.notify_one();
    }

private:
    std::vector<std::unique_ptr<Job>> jobs_;
    std::vector<bool> done_;
    std::mutex mutex_;
    std::condition_variable published_, finished_, freed_;
    uint64_t produced_ = 0, taken_ = 0, emitted_ = 0;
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
    if (arguments.toFolder) run.guard = GuardInputs(arguments);

    const bool progress = arguments.progress == ProgressMode::kOn ||
                          (arguments.progress == ProgressMode::kAuto && IsTerminal(2));
    Console console(progress, arguments.format == Format::kText && !arguments.check);
    if (arguments.format == Format::kCsv && !arguments.toFolder && !arguments.check) {
        ReportText header;
        WriteCsvHeader(header);
        console.Out(header.data(), header.size());
    }

    const unsigned jobs = arguments.jobs != 0 ? arguments.jobs : OnlineProcessors();
    const std::size_t slots = 4 * std::size_t{jobs} + 4;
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

    if (jobs == 1) {
        Job job;
        ProduceInputs(arguments, [&](Input&& input) {
            prepare(job, std::move(input));
            Process(run, job);
            emit(job);
            console.Flush();  // a path list is a stream: each report as soon as it is made
            console.Progress(bitmaps, bitmaps);
        });
    } else {
        JobWindow window(slots);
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
                uint64_t sequence = 0;
                while (Job* job = window.Take(&sequence)) {
                    Process(run, *job);
                    window.Finish(sequence);
                }
            });
        }
        const auto idle = [&] {
            console.Flush();
            console.Progress(bitmaps, window.Known());
        };
        while (Job* job = window.Next(idle)) {
            emit(*job);
            window.Release();
            console.Progress(bitmaps, window.Known());
        }
        producer.join();
        for (std::thread& worker : workers) worker.join();
    }
    console.Flush();
    console.EndProgress();

    if (bitmaps > 1 && failed > 0 && !arguments.quiet) {
        console.Problem(std::to_string(failed) + " of " + std::to_string(bitmaps) +
                        (arguments.check ? " bitmaps are not ok" : " bitmaps failed"));
    }
    return failed > 0 || problems > 0 ? 1 : 0;
}

}  // namespace bmpreport

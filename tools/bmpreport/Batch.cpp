#include "Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "BatchJob.h"
#include "Console.h"
#include "ExitStatus.h"
#include "Inputs.h"
#include "JobEmitter.h"
#include "JobRunner.h"
#include "PathList.h"
#include "TemporaryFiles.h"
#include "QuorlinBMPStatsAnalysis.hpp"
#include "render/ShownName.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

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

// The threads the run may have at once: -j, or one per online processor.
unsigned ThreadsOf(const Arguments& arguments) {
    unsigned threads = arguments.jobs != 0 ? arguments.jobs : OnlineProcessors();
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A wasm module without shared memory has one thread: the reports come one after another.
    threads = 1;
#endif
    return threads;
}

unsigned JobsOf(const Arguments& arguments) {
    unsigned jobs = ThreadsOf(arguments);
    // Named files only: no more threads than bitmaps, and none of their own for a single one.
    if (!arguments.recursive && !arguments.hasPathList && arguments.paths.size() < jobs) {
        jobs = static_cast<unsigned>(arguments.paths.size());
    }
    return jobs;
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
    RunSettings run(arguments);
    const bool progress = arguments.progress == ProgressMode::kOn ||
                          (arguments.progress == ProgressMode::kAuto && IsTerminal(2));
    Console console(progress, arguments.format == Format::kText && !arguments.check);
    if (arguments.toFolder) {
        // Before any work: a report folder that cannot be made fails the run with one message.
        FolderProblem problem;
        run.reportFolder = OpenNamedFolder(arguments.outputFolder, &problem);
        if (!run.reportFolder) {
            console.Problem(qbs::ShownName(problem.path) + ": " + problem.reason);
            return kExitFailed;
        }
    }
    if (arguments.format == Format::kCsv && !arguments.toFolder && !arguments.check) {
        // On standard output the header row comes once, before the first row.
        const std::string header = quorlinbmpstats::CsvHeader();
        console.Out(header.data(), header.size());
    }

    const unsigned jobs = JobsOf(arguments);
    // A large picture decoded in full (JSON, CSV) takes bands on every thread the run may have,
    // from its start: the library's decode threads work while the run's are idle, at the end of a
    // run or in a run of one file, and are started only when a picture that large comes (never
    // for small files).
    run.options.DecodeThreads(ThreadsOf(arguments));
    // Enough reports in flight to keep every thread busy; about 8 KB each.
    const std::size_t slots =
        std::min<std::size_t>(64 * std::size_t{jobs} + 64, kMaxTemporaryFiles - 1);
    // An interrupt removes the temporary files in flight and leaves no progress line behind.
    SetInterruptHook(EraseProgressLineNow);
    if (arguments.toFolder || progress) PrepareTemporaryFiles();
    if (arguments.toFolder || arguments.recursive) {
        // A descriptor for every report in flight, the folders they are in, and those that a walk
        // holds on its way down (one a level, two bytes of the longest path at least).
        AllowDescriptors(slots + std::size_t{jobs} * FolderCache::kEntries +
                         (arguments.recursive ? LongestPath() / 2 : 0) + 64);
    }

    JobEmitter emitter(run, console);
    // Named paths alone are counted before the first is read; a walk or a list only at its end.
    const bool countedAhead = !arguments.recursive && !arguments.hasPathList;
    std::atomic<uint64_t> found{0};
    std::atomic<bool> allFound{false};
    const auto drawProgress = [&] {
        const uint64_t done = emitter.tally().Told();
        if (countedAhead) return console.Progress(done, arguments.paths.size(), true);
        console.Progress(done, found.load(std::memory_order_relaxed),
                         allFound.load(std::memory_order_relaxed));
    };
    // What is written waits in the console's buffer until it fills, or until the input may keep
    // us waiting: a path list from a pipe sees each report as soon as it is made.
    auto lastFlush = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Job>> jobSlots;
    JobRunner::Stages stages;
    stages.newWorker = [&] {
        // The folders this thread has entered, while it makes reports.
        auto folders = std::make_shared<FolderCache>(run.reportFolder, arguments.outputFolder);
        return [&, folders](std::size_t slot) { ProcessJob(run, *jobSlots[slot], folders.get()); };
    };
    stages.emit = [&](std::size_t slot) {
        emitter.Emit(*jobSlots[slot]);
        drawProgress();
    };
    stages.idle = [&](bool inputWaits) {
        const auto now = std::chrono::steady_clock::now();
        if (inputWaits || now - lastFlush >= std::chrono::milliseconds(100)) {
            console.Flush();
            lastFlush = now;
        }
        drawProgress();
    };
    JobRunner runner(jobs, slots, std::move(stages));
    jobSlots.resize(runner.Slots());

    ProduceInputs(
        arguments,
        [&](Input&& input) {
            std::unique_ptr<Job>& job = jobSlots[runner.Next()];
            if (!job) job.reset(new Job);  // made when first used: a short run pays for no more
            PrepareJob(run, *job, std::move(input));
            found.fetch_add(1, std::memory_order_relaxed);
            runner.Submit();
        },
        [&](bool waits) { runner.InputWaits(waits); });
    allFound.store(true, std::memory_order_relaxed);
    runner.Finish();
    console.Flush();
    console.EndProgress();

    // Once a run has told more than one thing, the last line sums up all it told.
    const std::string summary = emitter.tally().Summary();
    if (!summary.empty() && !arguments.quiet) console.Problem(summary);
    return emitter.tally().ExitStatus();
}

}  // namespace bmpreport

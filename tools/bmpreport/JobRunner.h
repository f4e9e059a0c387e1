// The jobs of a run from the producer to the emitter. A run starts on the producer's thread alone,
// a job at a time: most runs are short, and threads cost more to start and to end than a short run
// can win back. One that lasts takes on an emitter and, one at a time, the workers its jobs keep
// busy, which meet through a JobWindow; the producer then only fills the slots. Whatever the
// threads, each job is processed once and handed on in the order it came.
#ifndef BMPREPORT_JOB_RUNNER_H
#define BMPREPORT_JOB_RUNNER_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "JobWindow.h"

namespace bmpreport {

class JobRunner {
public:
    // The jobs live in the caller's slots, numbered 0 to Slots() - 1; the runner only says which
    // slot holds which job.
    struct Stages {
        // The work of one thread, with whatever that thread keeps of its own (such as the folders
        // it has entered): made on the thread that runs it, the producer's before the switch and
        // each worker's after it. It processes the job in a slot.
        std::function<std::function<void(std::size_t slot)>()> newWorker;
        // Hands on the job in a slot: in the order of the jobs, on one thread at a time.
        std::function<void(std::size_t slot)> emit;
        // While the emitter waits for the next job to be done, at least ten times a second, and
        // on the producer's thread before it waits for its input: inputWaits says whether the
        // producer waits (say, for a path list from a pipe), so that what is made is seen now.
        std::function<void(bool inputWaits)> idle;
    };

    // jobs: the most threads that process at once (1: the run never leaves the producer's
    // thread); switchAfter: how long a run lasts before it takes on threads.
    JobRunner(unsigned jobs, std::size_t slots, Stages stages,
              std::chrono::steady_clock::duration switchAfter = std::chrono::milliseconds(4));
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    std::size_t Slots() const { return window_.Slots(); }

    // The producer, for each job in turn: the slot to fill, waiting while every slot is in
    // flight; then Submit. Before the switch, Submit processes the job and hands it on itself.
    std::size_t Next();
    void Submit();
    // Before the producer waits for its input (true) and after (false).
    void InputWaits(bool waits);
    // No more jobs: returns once every job is handed on and every thread has ended.
    void Finish();

    bool Threaded() const { return threaded_; }

private:
    // Starts a worker when wanted and there are fewer than jobs_; one that the system refuses
    // makes the run smaller.
    void Grow(bool wanted);
    void Work();
    void Emit();
    void SwitchToThreads();

    unsigned jobs_;
    Stages stages_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::duration switchAfter_;
    JobWindow window_;
    bool threaded_ = false;
    bool finished_ = false;
    // Before the switch: the work of the producer's thread.
    std::function<void(std::size_t)> alone_;
    std::vector<std::thread> workers_;
    std::thread emitter_;
    std::atomic<bool> inputWaits_{false};
};

}  // namespace bmpreport

#endif

/*
 * Takes jobs through processing and emitting, first on the caller's thread and, once a run has
 * lasted switchAfter_, on workers plus one emitter thread. The caller fills the slot that Next
 * returns, then calls Submit. Threads meet in window_, which hands out sequence numbers; workers_
 * and jobs_ are changed on the caller's side only.
 */
#include "JobRunner.h"

#include "ThreadStart.h"

namespace bmpreport {

JobRunner::JobRunner(unsigned jobs, std::size_t slots, Stages stages,
                     std::chrono::steady_clock::duration switchAfter)
    : jobs_(jobs),
      stages_(std::move(stages)),
      start_(std::chrono::steady_clock::now()),
      switchAfter_(switchAfter),
      window_(slots) {
    workers_.reserve(jobs);
}

JobRunner::~JobRunner() { Finish(); }

std::size_t JobRunner::Next() {
    // Alone, each job is handed on before the next is filled: one slot does.
    if (!threaded_) return 0;
    uint64_t sequence;
    // Ends even when threads fail to start: Grow then lowers jobs_ to the workers there are, and
    // the argument turns false.
    while ((sequence = window_.Acquire(workers_.size() < jobs_)) == JobWindow::kStartWorker) {
        Grow(true);
    }
    return window_.SlotOf(sequence);
}

void JobRunner::Submit() {
    if (threaded_) {
        Grow(window_.Publish());
        return;
    }
    if (!alone_) alone_ = stages_.newWorker();
    alone_(0);
    stages_.emit(0);
    if (jobs_ > 1 && std::chrono::steady_clock::now() - start_ >= switchAfter_) SwitchToThreads();
}

// Threads once the system gives a worker and the emitter; else the run stays on this one.
void JobRunner::SwitchToThreads() {
    Grow(true);
    threaded_ = !workers_.empty() && StartThread(&emitter_, [this] { Emit(); });
    if (threaded_) {
        alone_ = nullptr;  // what the producer's thread kept, such as folders held open
        return;
    }
    window_.Close();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    // Keeps Submit from trying to switch again; a failed Grow may have left 0 here.
    jobs_ = 1;
}

void JobRunner::InputWaits(bool waits) {
    if (!threaded_) {
        if (waits) stages_.idle(true);
        return;
    }
    inputWaits_.store(waits, std::memory_order_relaxed);
    if (waits) Grow(window_.Hurry());
}

void JobRunner::Finish() {
    // The destructor calls this again, and a thread can be joined only once.
    if (finished_) return;
    finished_ = true;
    if (!threaded_) return;
    Grow(window_.Close());
    while (workers_.size() < jobs_ && window_.AwaitWorkerWanted()) Grow(true);
    emitter_.join();
    for (std::thread& worker : workers_) worker.join();
}

void JobRunner::Grow(bool wanted) {
    if (!wanted || workers_.size() >= jobs_) return;
    // Counted before the thread exists, as Work reports its arrival at once; a failed start takes
    // the count back.
    window_.AddWorker();
    std::thread worker;
    if (!StartThread(&worker, [this] { Work(); })) {
        // The run goes on with the threads it has.
        window_.DropWorker();
        // With 8 allowed and 3 running, a failed fourth start makes the limit 3, so no more are
        // tried.
        jobs_ = static_cast<unsigned>(workers_.size());
        return;
    }
    workers_.push_back(std::move(worker));
}

void JobRunner::Work() {
    window_.Arrive();
    // Made on the worker's own thread, one for each worker.
    const std::function<void(std::size_t)> process = stages_.newWorker();
    uint64_t first = 0, last = 0;
    while (window_.Take(&first, &last)) {
        for (uint64_t sequence = first; sequence < last; ++sequence) {
            process(window_.SlotOf(sequence));
        }
        window_.Finish(first, last);
    }
}

void JobRunner::Emit() {
    const auto idle = [this] { stages_.idle(inputWaits_.load(std::memory_order_relaxed)); };
    while (const uint64_t ready = window_.Ready(idle)) {
        const uint64_t next = window_.Emitted();
        for (uint64_t sequence = next; sequence < next + ready; ++sequence) {
            stages_.emit(window_.SlotOf(sequence));
        }
        // Slots are given back only after the whole run of ready jobs is emitted, since emit still
        // reads them.
        window_.Release(ready);
    }
}

}  // namespace bmpreport

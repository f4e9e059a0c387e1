// The jobs between the producer of a run and its output: a ring of numbered slots that the
// producer fills, the workers finish in any order and the emitter hands on strictly in order, so
// the output is the same whatever the number of threads, and memory is bounded whatever the
// number of files. The window holds only the numbers; the slots are the caller's, slot
// sequence % Slots().
#ifndef BMPREPORT_JOB_WINDOW_H
#define BMPREPORT_JOB_WINDOW_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace bmpreport {

// A report takes a few microseconds, and a thread that has to wait for the lock or for work costs
// a system call and a trip through the scheduler, so the threads meet rarely: a worker is woken
// only for a batch of jobs and takes the batch, the emitter hands on every job that is done in one
// go, the producer waits for a quarter of the window to be free, and each side wakes another only
// when it waits.
class JobWindow {
public:
    // Jobs a worker is woken for and takes at once, unless the producer is about to wait; a
    // quarter of the window where that is less, so that a full window always has a worker.
    static constexpr uint64_t kBatch = 32;

    explicit JobWindow(std::size_t slots);

    std::size_t Slots() const { return done_.size(); }
    // The slot of a job: the remainder is below the slot count, which is a size_t.
    std::size_t SlotOf(uint64_t sequence) const {
        return static_cast<std::size_t>(sequence % done_.size());
    }

    // The producer: the number of the slot to fill next (waiting while the window is full), then
    // Publish. Publish returns true when the published jobs wait for a worker that is not there:
    // the caller may start one (and calls AddWorker before it runs). With mayStart, a full window
    // whose every worker is busy returns kStartWorker instead of waiting: the caller starts one
    // and asks again.
    static constexpr uint64_t kStartWorker = ~uint64_t{0};
    uint64_t Acquire(bool mayStart);
    bool Publish();
    // Before the producer waits for its input: every published job is handed to the workers
    // now. True, as Publish, when a worker is missing.
    bool Hurry();
    // No more jobs will come. True when jobs are left and no worker was ever started.
    bool Close();
    // After Close, on the producer: waits until the jobs left wait for a worker that is not there
    // (true: the caller may start one) or every job is taken (false).
    bool AwaitWorkerWanted();
    uint64_t Known();
    // The same, and whether that is all of them: the producer has closed the window.
    uint64_t Known(bool* final);
    // A worker is started (on the caller's thread), then Arrive is its first call (on its own).
    // DropWorker instead when the system did not start it.
    void AddWorker();
    void Arrive();
    void DropWorker();

    // A worker: a run of jobs [*first, *last) to process, false once every job is taken and no
    // more will come.
    bool Take(uint64_t* first, uint64_t* last);
    void Finish(uint64_t first, uint64_t last);

    // The emitter: how many jobs from the next one on are done, waiting for at least one; 0 at
    // the end of the run. Calls idle before it waits, and at least ten times a second while it
    // does. Then Emitted for the first of them, and Release once they are handed on.
    uint64_t Ready(const std::function<void()>& idle);
    uint64_t Emitted();
    void Release(uint64_t count);

private:
    bool WakeWorker(std::unique_lock<std::mutex>& lock, uint64_t atLeast);

    std::vector<bool> done_;
    const uint64_t batch_;
    std::mutex mutex_;
    std::condition_variable published_, finished_, freed_;
    uint64_t produced_ = 0, taken_ = 0, emitted_ = 0;
    unsigned workers_ = 0, idleWorkers_ = 0;
    unsigned starting_ = 0, woken_ = 0;  // workers on their way to work, not to be woken again
    bool hurried_ = false;  // the producer waits for input: take what there is
    bool producerWaiting_ = false, emitterWaiting_ = false;
    bool closed_ = false;
};

}  // namespace bmpreport

#endif

#include "JobWindow.h"

#include <algorithm>

namespace bmpreport {

JobWindow::JobWindow(std::size_t slots)
    : done_(std::max<std::size_t>(slots, 1), false),
      batch_(std::clamp<uint64_t>(done_.size() / 4, 1, kBatch)) {}

// Wakes an idle worker for the jobs waiting, when there are at least `atLeast` of them and no
// worker is on its way already. True when none is idle: the caller may start one.
bool JobWindow::WakeWorker(std::unique_lock<std::mutex>& lock, uint64_t atLeast) {
    const uint64_t waiting = produced_ - taken_;
    if (waiting == 0 || waiting < atLeast || starting_ + woken_ > 0) return false;
    if (idleWorkers_ == 0) return true;
    ++woken_;
    lock.unlock();
    published_.notify_one();
    return false;
}

uint64_t JobWindow::Acquire(bool mayStart) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (produced_ - emitted_ == done_.size()) {
        hurried_ = true;
        if (WakeWorker(lock, 1) && mayStart) return kStartWorker;
        if (!lock.owns_lock()) lock.lock();
        // A worker on its way when the window filled may find, once it has taken its share, that
        // the rest waits for one more: the producer is woken to start it, rather than leaving the
        // jobs to wait behind a slow one until a quarter of the window is free.
        bool wanted = false;
        producerWaiting_ = true;
        freed_.wait(lock, [&] {
            wanted = mayStart && produced_ > taken_ && idleWorkers_ == 0 && starting_ + woken_ == 0;
            return produced_ - emitted_ <= done_.size() * 3 / 4 || wanted;
        });
        producerWaiting_ = false;
        if (wanted) return kStartWorker;
    }
    return produced_;
}

bool JobWindow::Publish() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_[SlotOf(produced_)] = false;
    ++produced_;
    hurried_ = false;
    return WakeWorker(lock, batch_);
}

bool JobWindow::Hurry() {
    std::unique_lock<std::mutex> lock(mutex_);
    hurried_ = true;
    return WakeWorker(lock, 1);
}

bool JobWindow::Close() {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    // Every idle worker wakes to end; the jobs left need one worker at least.
    const bool missing = produced_ > taken_ && workers_ == 0;
    lock.unlock();
    published_.notify_all();
    finished_.notify_all();
    return missing;
}

bool JobWindow::AwaitWorkerWanted() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (taken_ == produced_) return false;
        const uint64_t waiting = produced_ - taken_;
        if (idleWorkers_ == 0 && starting_ + woken_ == 0 && waiting > 0) return true;
        producerWaiting_ = true;
        freed_.wait_for(lock, std::chrono::milliseconds(100));
        producerWaiting_ = false;
    }
}

uint64_t JobWindow::Known() {
    bool final;
    return Known(&final);
}

uint64_t JobWindow::Known(bool* final) {
    std::lock_guard<std::mutex> lock(mutex_);
    *final = closed_;
    return produced_;
}

void JobWindow::AddWorker() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++workers_;
    ++starting_;
}

void JobWindow::Arrive() {
    std::lock_guard<std::mutex> lock(mutex_);
    --starting_;
}

void JobWindow::DropWorker() {
    std::lock_guard<std::mutex> lock(mutex_);
    --workers_;
    --starting_;
}

bool JobWindow::Take(uint64_t* first, uint64_t* last) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [&] { return taken_ < produced_ || closed_; };
    if (!ready()) {
        ++idleWorkers_;
        // Every wake counts as the one asked for, even when another worker took the jobs first:
        // a count that stayed up would keep every later wake from being asked for.
        do {
            published_.wait(lock);
            if (woken_ > 0) --woken_;
        } while (!ready());
        --idleWorkers_;
    }
    if (taken_ == produced_) return false;
    // Enough to make the wake pay off; no more than a share of what waits, so that the other
    // workers, and those not started yet, get some.
    const uint64_t waiting = produced_ - taken_;
    const uint64_t share = waiting / (2 * std::max(workers_, 1u));
    const uint64_t least = std::max<uint64_t>(batch_ / 8, 1);
    const uint64_t run = std::clamp<uint64_t>(share, std::min(waiting, least), 4 * batch_);
    *first = taken_;
    *last = taken_ += run;
    const bool hurried = hurried_ || closed_;
    if (WakeWorker(lock, hurried ? 1 : batch_) && (closed_ || producerWaiting_)) {
        // Nobody idle for what is left, and only the producer starts workers.
        lock.unlock();
        freed_.notify_one();
    }
    return true;
}

void JobWindow::Finish(uint64_t first, uint64_t last) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (uint64_t sequence = first; sequence < last; ++sequence) {
        done_[SlotOf(sequence)] = true;
    }
    if (emitterWaiting_ && first <= emitted_ && emitted_ < last) {
        lock.unlock();
        finished_.notify_one();
    }
}

uint64_t JobWindow::Ready(const std::function<void()>& idle) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        uint64_t ready = 0;
        while (emitted_ + ready < produced_ && done_[SlotOf(emitted_ + ready)]) ++ready;
        if (ready > 0 || (closed_ && emitted_ == produced_)) return ready;
        lock.unlock();
        idle();
        lock.lock();
        emitterWaiting_ = true;
        finished_.wait_for(lock, std::chrono::milliseconds(100), [&] {
            return (emitted_ < produced_ && done_[SlotOf(emitted_)]) ||
                   (closed_ && emitted_ == produced_);
        });
        emitterWaiting_ = false;
    }
}

uint64_t JobWindow::Emitted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return emitted_;
}

void JobWindow::Release(uint64_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    emitted_ += count;
    if (producerWaiting_ && produced_ - emitted_ <= done_.size() * 3 / 4) {
        lock.unlock();
        freed_.notify_one();
    }
}

}  // namespace bmpreport

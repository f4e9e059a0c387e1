/*
 * Shares out the indexes 0 to count - 1 of one RunAll call between the pool's threads and the
 * caller. Both draw from next_ under mutex_ and run the task unlocked. RunAll returns after the
 * last task ends, so calls must not overlap.
 */
#include "BenchThreads.h"

namespace qbs_bench {

BenchThreads::BenchThreads(uint32_t width) : width_(width) {
    for (uint32_t i = 1; i < width; ++i) threads_.emplace_back([this] { Serve(); });
}

BenchThreads::~BenchThreads() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

// Runs the next task of the current call, if there is one.
bool BenchThreads::TakeOne() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (next_ == count_) return false;
    const uint32_t index = next_++;
    ++running_;
    lock.unlock();
    task_(context_, index);
    lock.lock();
    // With 3 tasks, running_ can fall to 0 after index 0 while 1 and 2 are still untaken, hence
    // the second condition.
    if (--running_ == 0 && next_ == count_) idle_.notify_all();
    return true;
}

void BenchThreads::Serve() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [this] { return stopping_ || next_ < count_; });
            if (stopping_) return;
        }
        while (TakeOne()) {
        }
    }
}

void BenchThreads::RunAll(uint32_t count, Task task, void* context) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = task;
        context_ = context;
        count_ = count;
        next_ = 0;
    }
    work_.notify_all();
    // The caller works too, so a width of 1, with no pool threads, still finishes.
    while (TakeOne()) {
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Indexes can run out while pool threads are still inside tasks using context.
    idle_.wait(lock, [this] { return running_ == 0 && next_ == count_; });
    count_ = 0;
    next_ = 0;
}

}  // namespace qbs_bench

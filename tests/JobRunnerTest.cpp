// The runner of a batch's jobs: alone on the producer's thread while the run is short, then on
// workers and an emitter, every job processed once and handed on in order either way, also when
// the system refuses threads, and the jobs made so far handed on while the producer waits.
#include "JobRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "ThreadStart.h"

namespace {

using bmpreport::JobRunner;
using std::chrono::milliseconds;

constexpr auto kNever = std::chrono::hours(1);

struct Slot {
    uint64_t sequence = 0;
    uint64_t result = 0;
    std::atomic<int> processed{0};
    std::thread::id processedOn;
};

// A run of `count` jobs; records what the stages saw.
struct RunOfJobs {
    std::vector<Slot> slots;
    std::vector<uint64_t> emitted;
    std::vector<std::thread::id> emittedOn;
    bool wrongSlot = false;
    bool threaded = false;
    std::mutex workersMutex;
    std::condition_variable workerCame;
    int workers = 0;  // made by newWorker

    // stall: one early job waits, at most that long, for a second worker to start work, so that
    // the jobs after it wait for a worker and more are wanted, however the threads are scheduled.
    RunOfJobs(unsigned jobs, std::chrono::steady_clock::duration switchAfter, uint64_t count,
        std::size_t window = 64, std::chrono::steady_clock::duration stall = {}) {
        JobRunner::Stages stages;
        stages.newWorker = [this, stall] {
            {
                std::lock_guard<std::mutex> lock(workersMutex);
                ++workers;
            }
            workerCame.notify_all();
            return [this, stall](std::size_t index) {
                Slot& slot = slots[index];
                // Uneven work, so that workers finish out of order.
                if (slot.sequence % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(50));
                if (slot.sequence == 10 && stall > stall.zero()) {
                    // Three made: the producer's own, for the jobs before the switch, and two
                    // workers.
                    std::unique_lock<std::mutex> lock(workersMutex);
                    workerCame.wait_for(lock, stall, [this] { return workers >= 3; });
                }
                slot.result = slot.sequence * 3 + 1;
                slot.processedOn = std::this_thread::get_id();
                slot.processed.fetch_add(1);
            };
        };
        stages.emit = [this](std::size_t index) {
            Slot& slot = slots[index];
            if (slot.result != slot.sequence * 3 + 1 || slot.processed.exchange(0) != 1) {
                wrongSlot = true;
            }
            emitted.push_back(slot.sequence);
            emittedOn.push_back(std::this_thread::get_id());
        };
        stages.idle = [](bool) {};
        JobRunner runner(jobs, window, std::move(stages), switchAfter);
        slots = std::vector<Slot>(runner.Slots());
        for (uint64_t sequence = 0; sequence < count; ++sequence) {
            Slot& slot = slots[runner.Next()];
            slot.sequence = sequence;
            runner.Submit();
        }
        runner.Finish();
        threaded = runner.Threaded();
    }

    bool InOrder(uint64_t count) const {
        if (emitted.size() != count || wrongSlot) return false;
        for (uint64_t i = 0; i < count; ++i) {
            if (emitted[i] != i) return false;
        }
        return true;
    }
};

TEST(JobRunner, HandsOnEveryJobOnceAndInOrder) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "a wasm module without shared memory has one thread";
#endif
    const struct {
        unsigned jobs;
        std::chrono::steady_clock::duration switchAfter;
        uint64_t count;
        std::size_t window;
        int threaded;  // -1: as the machine's speed decides
    } cases[] = {
        {1, milliseconds(0), 500, 64, 0},   // one job at a time never takes on threads
        {4, kNever, 500, 64, 0},            // a short run stays on the producer's thread
        {4, milliseconds(0), 0, 64, 0},     // no job, no thread
        {4, milliseconds(0), 1, 64, 1},     // the switch comes once the first job is handed on
        {4, milliseconds(0), 5000, 64, 1},  // the window wraps many times
        {15, milliseconds(0), 5000, 3, 1},  // a window smaller than a batch
        {2, milliseconds(2), 20000, 1024, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.jobs << " jobs, " << c.count << " in a window of "
                                          << c.window);
        const RunOfJobs run(c.jobs, c.switchAfter, c.count, c.window);
        EXPECT_TRUE(run.InOrder(c.count));
        if (c.threaded >= 0) EXPECT_EQ(run.threaded, c.threaded == 1);
    }
}

TEST(JobRunner, AloneEverythingHappensOnTheProducersThreadAndAfterTheSwitchNothing) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "a wasm module without shared memory has one thread";
#endif
    const std::thread::id producer = std::this_thread::get_id();
    const RunOfJobs alone(4, kNever, 100);
    for (const Slot& slot : alone.slots) {
        if (slot.result != 0) EXPECT_EQ(slot.processedOn, producer);
    }
    for (const std::thread::id on : alone.emittedOn) EXPECT_EQ(on, producer);

    const RunOfJobs switched(4, milliseconds(0), 100);
    ASSERT_TRUE(switched.InOrder(100));
    EXPECT_EQ(switched.emittedOn[0], producer);
    for (std::size_t i = 1; i < switched.emittedOn.size(); ++i) {
        EXPECT_NE(switched.emittedOn[i], producer) << i;
        EXPECT_EQ(switched.emittedOn[i], switched.emittedOn[1]) << "one emitter";
    }
}

// The first start refused is the first worker's, the second the emitter's, then a later worker's.
// With three starts the second worker comes while the stalled job waits for it; with fewer it
// never does, and the job waits 100 ms, long enough for a later worker to be wanted.
TEST(JobRunner, AStartRefusedMakesTheRunSmaller) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "a wasm module without shared memory has one thread";
#endif
    for (const int starts : {0, 1, 2, 3}) {
        SCOPED_TRACE(starts);
        bmpreport::LimitThreadStarts(starts);
        const RunOfJobs run(4, milliseconds(0), 3000, 64,
                            starts == 3 ? std::chrono::seconds(10) : milliseconds(100));
        EXPECT_EQ(bmpreport::LimitThreadStarts(-1), 0) << "every start allowed was taken";
        EXPECT_TRUE(run.InOrder(3000));
        EXPECT_EQ(run.threaded, starts >= 2);
    }
}

// A path list from a pipe sees the report of each path before the next is read: the jobs made
// so far are handed on while the producer waits, fewer than a batch as they may be.
TEST(JobRunner, WhatIsSubmittedIsHandedOnWhileTheProducerWaits) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "a wasm module without shared memory has one thread";
#endif
    for (const auto switchAfter : {std::chrono::steady_clock::duration(kNever),
                                   std::chrono::steady_clock::duration(milliseconds(0))}) {
        std::vector<int> slots;
        std::mutex mutex;
        std::vector<int> emitted;
        std::atomic<bool> idleSawWaiting{false};
        JobRunner::Stages stages;
        stages.newWorker = [] { return [](std::size_t) {}; };
        stages.emit = [&](std::size_t index) {
            std::lock_guard<std::mutex> lock(mutex);
            emitted.push_back(slots[index]);
        };
        stages.idle = [&](bool inputWaits) {
            if (inputWaits) idleSawWaiting = true;
        };
        JobRunner runner(4, 64, std::move(stages), switchAfter);
        slots.resize(runner.Slots());
        for (int job = 0; job < 3; ++job) {
            slots[runner.Next()] = job;
            runner.Submit();
        }
        runner.InputWaits(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (emitted.size() == 3 && idleSawWaiting) break;
            }
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(milliseconds(1));
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(emitted, (std::vector<int>{0, 1, 2})) << "threaded: " << runner.Threaded();
        }
        EXPECT_TRUE(idleSawWaiting);
        runner.InputWaits(false);
        runner.Finish();
    }
}

}  // namespace

// The job window under several workers: every job is processed once and handed on in order, also
// when the window wraps many times past its size and the workers finish out of order.
#include "JobWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

namespace {

using bmpreport::JobWindow;

struct Slot {
    uint64_t sequence = 0;
    uint64_t result = 0;
    std::atomic<int> processed{0};
};

// Runs `jobs` jobs through a window of `size` slots with `workers` workers, started the way a run
// starts them: when the window asks for one. Hurry marks the producer waiting for input every
// `hurryEvery` jobs. Returns the sequence numbers in the order the emitter handed them on.
std::vector<uint64_t> RunThrough(std::size_t size, unsigned workers, uint64_t jobs,
                                 uint64_t hurryEvery) {
    JobWindow window(size);
    std::vector<Slot> slots(window.Slots());
    std::vector<std::thread> started;
    std::vector<uint64_t> emitted;
    bool wrongSlot = false;
    const auto grow = [&](bool wanted) {
        if (!wanted || started.size() >= workers) return;
        window.AddWorker();
        started.emplace_back([&, id = started.size()] {
            window.Arrive();
            uint64_t first = 0, last = 0;
            while (window.Take(&first, &last)) {
                for (uint64_t sequence = first; sequence < last; ++sequence) {
                    Slot& slot = slots[window.SlotOf(sequence)];
                    // Uneven work, so that workers finish out of order.
                    if ((sequence + id) % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
                    slot.result = slot.sequence * 3 + 1;
                    slot.processed.fetch_add(1);
                }
                window.Finish(first, last);
            }
        });
    };
    std::thread emitter([&] {
        while (const uint64_t ready = window.Ready([] {})) {
            const uint64_t next = window.Emitted();
            for (uint64_t sequence = next; sequence < next + ready; ++sequence) {
                Slot& slot = slots[window.SlotOf(sequence)];
                if (slot.sequence != sequence || slot.result != sequence * 3 + 1 ||
                    slot.processed.exchange(0) != 1) {
                    wrongSlot = true;
                }
                emitted.push_back(sequence);
            }
            window.Release(ready);
        }
    });
    for (uint64_t sequence = 0; sequence < jobs; ++sequence) {
        uint64_t acquired;
        while ((acquired = window.Acquire(started.size() < workers)) == JobWindow::kStartWorker) {
            grow(true);
        }
        EXPECT_EQ(acquired, sequence);
        Slot& slot = slots[window.SlotOf(acquired)];
        slot.sequence = acquired;
        slot.result = 0;
        grow(window.Publish());
        if (hurryEvery != 0 && sequence % hurryEvery == 0) grow(window.Hurry());
    }
    grow(window.Close());
    while (started.size() < workers && window.AwaitWorkerWanted()) grow(true);
    emitter.join();
    for (std::thread& worker : started) worker.join();
    EXPECT_FALSE(wrongSlot);
    EXPECT_LE(started.size(), workers);
    return emitted;
}

TEST(JobWindow, HandsOnEveryJobOnceAndInOrderWhileWrappingManyTimes) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "a wasm module without shared memory has one thread";
#endif
    struct Case {
        std::size_t size;
        unsigned workers;
        uint64_t jobs;
        uint64_t hurryEvery;
    };
    // Windows smaller and larger than a batch, jobs many times the window, a producer that
    // never waits and one that often does, and runs shorter than one batch.
    const Case cases[] = {
        {4, 3, 1000, 0}, {40, 4, 5000, 0}, {40, 8, 5000, 3}, {256, 15, 20000, 0},
        {64, 2, 3, 0},   {64, 4, 1, 1},    {1, 2, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", workers " << c.workers
                                        << ", jobs " << c.jobs << ", hurry " << c.hurryEvery);
        const std::vector<uint64_t> emitted = RunThrough(c.size, c.workers, c.jobs, c.hurryEvery);
        ASSERT_EQ(emitted.size(), c.jobs);
        for (uint64_t i = 0; i < c.jobs; ++i) ASSERT_EQ(emitted[i], i);
    }
}

// The window fills while its one worker is still on its way; once the worker has taken its share
// and stays busy with it, as with a slow bitmap, the producer waiting for room is asked to start
// another for the rest.
TEST(JobWindow, AFullWindowAsksForAWorkerOnceTheOneOnItsWayIsBusy) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "a wasm module without shared memory has one thread";
#endif
    JobWindow window(4);
    window.AddWorker();
    for (int job = 0; job < 4; ++job) {
        ASSERT_NE(window.Acquire(true), JobWindow::kStartWorker);
        EXPECT_FALSE(window.Publish()) << "a worker is on its way";
    }
    std::promise<uint64_t> acquired;
    std::future<uint64_t> result = acquired.get_future();
    std::thread producer([&] { acquired.set_value(window.Acquire(true)); });
    // Time for the producer to wait for room first; one that comes later finds the worker busy
    // and asks at once, which passes too.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    window.Arrive();
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(window.Take(&first, &last));
    ASSERT_LT(last, 4u) << "the worker leaves some for another";
    const bool asked = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!asked) {
        // Frees the window, so that the producer returns.
        window.Finish(first, last);
        window.Release(window.Ready([] {}));
    }
    producer.join();
    EXPECT_TRUE(asked);
    EXPECT_EQ(result.get(), JobWindow::kStartWorker);
    window.Close();
}

}  // namespace

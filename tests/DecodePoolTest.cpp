// The library's pool of decode threads: every task of a picture run once, side by side on the
// pool's threads, which are started only when first needed, then kept, and joined when the pool
// ends; the tasks of several pictures at once; and tasks left to the caller where the system starts
// no thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/DecodePool.h"

namespace {

using qbs::DecodePool;

std::atomic<int> g_starts{0};
std::atomic<int> g_ended{0};  // threads whose body has returned

void* StartStdThread(void* (*body)(void*), void* argument) {
    g_starts.fetch_add(1);
    return new std::thread([body, argument] {
        body(argument);
        g_ended.fetch_add(1);
    });
}

void JoinStdThread(void* thread) {
    static_cast<std::thread*>(thread)->join();
    delete static_cast<std::thread*>(thread);
}

void* StartNone(void* (*)(void*), void*) { return nullptr; }
void JoinNone(void*) { ADD_FAILURE() << "joined a thread never started"; }

constexpr DecodePool::SystemThreads kStdThreads = {StartStdThread, JoinStdThread};
constexpr DecodePool::SystemThreads kNoThreads = {StartNone, JoinNone};

// Tasks that each note which thread ran them and, asked to meet, wait (a while at most) for
// another task to be running at the same time: they meet only if they run side by side.
struct Tasks {
    explicit Tasks(uint32_t count, bool meet = false) : runs(count), threads(count), meet(meet) {}

    static void Run(void* context, uint32_t index) {
        Tasks& tasks = *static_cast<Tasks*>(context);
        tasks.runs[index].fetch_add(1);
        tasks.threads[index] = std::this_thread::get_id();
        if (!tasks.meet) return;
        std::unique_lock<std::mutex> lock(tasks.mutex);
        ++tasks.running;
        tasks.changed.notify_all();
        if (tasks.changed.wait_for(lock, std::chrono::seconds(5), [&] { return tasks.running >= 2; })) {
            tasks.met = true;
        }
    }

    bool EachRanOnce() const {
        for (const std::atomic<int>& count : runs) {
            if (count.load() != 1) return false;
        }
        return true;
    }

    std::vector<std::atomic<int>> runs;
    std::vector<std::thread::id> threads;
    bool meet;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool met = false;
};

TEST(DecodePool, StartsThreadsWhenFirstAskedAndKeepsThem) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "a wasm module without shared memory has one thread";
#endif
    g_starts = 0;
    DecodePool pool(kStdThreads);
    EXPECT_EQ(pool.Started(), 0u) << "no thread before a picture asks";
    Tasks first(4, true);
    pool.RunAll(4, 3, Tasks::Run, &first);
    EXPECT_TRUE(first.EachRanOnce());
    EXPECT_TRUE(first.met) << "the tasks ran side by side";
    EXPECT_EQ(pool.Started(), 3u);
    // The next picture finds them waiting; a smaller one starts none and a wider one the rest.
    Tasks second(2);
    pool.RunAll(2, 1, Tasks::Run, &second);
    EXPECT_TRUE(second.EachRanOnce());
    EXPECT_EQ(g_starts.load(), 3);
    Tasks third(6);
    pool.RunAll(6, 5, Tasks::Run, &third);
    EXPECT_TRUE(third.EachRanOnce());
    EXPECT_EQ(g_starts.load(), 5);
}

TEST(DecodePool, EndsItsThreadsAndJoinsThemWhenDestroyed) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "a wasm module without shared memory has one thread";
#endif
    g_starts = 0;
    g_ended = 0;
    {
        DecodePool pool(kStdThreads);
        Tasks tasks(4, true);
        pool.RunAll(4, 3, Tasks::Run, &tasks);
        ASSERT_EQ(pool.Started(), 3u);
        EXPECT_EQ(g_ended.load(), 0) << "kept for the next picture";
    }
    EXPECT_EQ(g_starts.load(), 3);
    EXPECT_EQ(g_ended.load(), 3) << "every thread returned before the pool was gone";
}

TEST(DecodePool, NeverMoreHelpersThanTheTasksLeaveRoomFor) {
    g_starts = 0;
    DecodePool pool(kStdThreads);
    Tasks alone(1);
    pool.RunAll(1, 15, Tasks::Run, &alone);  // one task: the caller runs it, no thread is started
    EXPECT_TRUE(alone.EachRanOnce());
    EXPECT_EQ(alone.threads[0], std::this_thread::get_id());
    EXPECT_EQ(g_starts.load(), 0);
    pool.RunAll(0, 15, Tasks::Run, nullptr);
    EXPECT_EQ(g_starts.load(), 0);
}

TEST(DecodePool, ThreadsTheSystemRefusesLeaveTheTasksToTheCaller) {
    DecodePool pool(kNoThreads);
    Tasks tasks(5);
    pool.RunAll(5, 4, Tasks::Run, &tasks);
    EXPECT_TRUE(tasks.EachRanOnce());
    for (const std::thread::id& thread : tasks.threads) EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(pool.Started(), 0u);
}

// Pictures analysed on several threads at once share the pool's threads.
TEST(DecodePool, SharedByAnalysesAtOnce) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "a wasm module without shared memory has one thread";
#endif
    g_starts = 0;
    DecodePool pool(kStdThreads);
    std::vector<std::unique_ptr<Tasks>> pictures;
    for (int i = 0; i < 6; ++i) pictures.push_back(std::make_unique<Tasks>(8));
    std::vector<std::thread> callers;
    for (const std::unique_ptr<Tasks>& picture : pictures) {
        callers.emplace_back([&pool, &tasks = *picture] {
            for (int round = 0; round < 20; ++round) {
                for (std::atomic<int>& count : tasks.runs) count = 0;
                pool.RunAll(8, 7, Tasks::Run, &tasks);
                if (!tasks.EachRanOnce()) return;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    for (const std::unique_ptr<Tasks>& picture : pictures) EXPECT_TRUE(picture->EachRanOnce());
    EXPECT_LE(g_starts.load(), 7) << "never more than the most asked for";
}

}  // namespace

#include "analysis/DecodePool.h"

#include <new>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <pthread.h>
#endif

namespace qbs {

struct DecodePool::Batch {
    DecodeThreads::Task task;
    void* context;
    uint32_t count;
    uint32_t next;     // the next task to take
    uint32_t running;  // taken by the pool's threads and not yet returned
    Batch* later;
};

namespace {

// A band task's deepest frames take a few kilobytes (its blocks are on the heap); this leaves room
// for a sanitizer's redzones without taking the system's default of 8 MB of address space each.
constexpr std::size_t kPoolThreadStack = 512 * 1024;

bool StartSystemThread(void* (*body)(void*), void* argument) {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    // No bands there: a positional read moves the stream (src/decode/Bands.h).
    (void)body;
    (void)argument;
    return false;
#else
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    const bool started =
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
        pthread_attr_setstacksize(&attributes, kPoolThreadStack) == 0 &&
        pthread_create(&thread, &attributes, body, argument) == 0;
    pthread_attr_destroy(&attributes);
#if defined(__GLIBC__)
    // So that top -H, a debugger and the tests tell them from the caller's threads.
    if (started) pthread_setname_np(thread, "qbs-decode");
#endif
    return started;
#endif
}

}  // namespace

DecodePool::DecodePool(StartThread start) : start_(start) {}

DecodePool::~DecodePool() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    work_.notify_all();
    done_.wait(lock, [this] { return started_ == 0; });
}

DecodePool& DecodePool::OfProcess() {
    // Never destroyed: its threads may still wait in it while the process exits.
    alignas(DecodePool) static unsigned char storage[sizeof(DecodePool)];
    static DecodePool* const pool = new (storage) DecodePool(StartSystemThread);
    return *pool;
}

uint32_t DecodePool::Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

DecodePool::Batch* DecodePool::Open() {
    Batch* batch = batches_;
    while (batch != nullptr && batch->next == batch->count) batch = batch->later;
    return batch;
}

void DecodePool::RunAll(uint32_t count, uint32_t helpers, DecodeThreads::Task task,
                        void* context) {
    if (count == 0) return;
    Batch batch{task, context, count, 0, 0, nullptr};
    std::unique_lock<std::mutex> lock(mutex_);
    Batch** end = &batches_;
    while (*end != nullptr) end = &(*end)->later;
    *end = &batch;
    const uint32_t wanted = helpers < count - 1 ? helpers : count - 1;
    const uint32_t starting = wanted > started_ ? wanted - started_ : 0;
    started_ += starting;
    work_.notify_all();
    lock.unlock();
    for (uint32_t i = 0; i < starting; ++i) {
        if (start_(Serve, this)) continue;
        // The system starts no more now: the tasks go to the threads there are.
        lock.lock();
        started_ -= starting - i;
        lock.unlock();
        break;
    }

    lock.lock();
    while (batch.next < batch.count) {
        const uint32_t index = batch.next++;
        lock.unlock();
        task(context, index);
        lock.lock();
    }
    done_.wait(lock, [&batch] { return batch.running == 0; });
    for (Batch** link = &batches_;; link = &(*link)->later) {
        if (*link == &batch) {
            *link = batch.later;
            break;
        }
    }
}

void* DecodePool::Serve(void* argument) {
    DecodePool& pool = *static_cast<DecodePool*>(argument);
    std::unique_lock<std::mutex> lock(pool.mutex_);
    for (;;) {
        if (Batch* batch = pool.Open()) {
            const uint32_t index = batch->next++;
            ++batch->running;
            lock.unlock();
            batch->task(batch->context, index);
            lock.lock();
            if (--batch->running == 0) pool.done_.notify_all();
            continue;
        }
        if (pool.stopping_) break;
        pool.work_.wait(lock);
    }
    --pool.started_;
    pool.done_.notify_all();
    return nullptr;
}

}  // namespace qbs

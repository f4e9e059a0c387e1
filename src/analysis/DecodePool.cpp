#include "analysis/DecodePool.h"

#include <new>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <pthread.h>
#include <unistd.h>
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

void* StartSystemThread(void* (*body)(void*), void* argument) {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    // No bands there: a positional read moves the stream (src/decode/Bands.h).
    (void)body;
    (void)argument;
    return nullptr;
#else
    pthread_t* thread = new (std::nothrow) pthread_t;
    if (thread == nullptr) return nullptr;
    pthread_attr_t attributes;
    bool started = pthread_attr_init(&attributes) == 0;
    if (started) {
        started = pthread_attr_setstacksize(&attributes, kPoolThreadStack) == 0 &&
                  pthread_create(thread, &attributes, body, argument) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        delete thread;
        return nullptr;
    }
#if defined(__GLIBC__)
    // So that top -H, a debugger and the tests tell them from the caller's threads.
    pthread_setname_np(*thread, "qbs-decode");
#endif
    return thread;
#endif
}

void JoinSystemThread(void* handle) {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    pthread_t* thread = static_cast<pthread_t*>(handle);
    pthread_join(*thread, nullptr);
    delete thread;
#else
    (void)handle;
#endif
}

}  // namespace

const DecodePool::SystemThreads DecodePool::kSystem = {StartSystemThread, JoinSystemThread};

namespace {

// The process a pool's threads were started in: a child made by fork has none of them.
long ThisProcess() {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    return 0;
#else
    return static_cast<long>(getpid());
#endif
}

}  // namespace

DecodePool::DecodePool(SystemThreads system) : system_(system), process_(ThisProcess()) {}

DecodePool::~DecodePool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        work_.notify_all();
    }
    // Joined, not only told to stop: none may still be running the library's code once it is gone.
    for (uint32_t i = 0; i < started_; ++i) system_.join(threads_[i]);
}

bool DecodePool::Forked() const { return process_ != ThisProcess(); }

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
    uint32_t wanted = helpers < count - 1 ? helpers : count - 1;
    if (wanted > kMostThreads) wanted = kMostThreads;
    // Started under the lock, so that analyses at once start no more than the most one asks for;
    // each new thread waits for the lock, and starting one is rare: the pool keeps them.
    while (started_ < wanted) {
        void* thread = system_.start(Serve, this);
        // The system starts no more now: the tasks go to the threads there are.
        if (thread == nullptr) break;
        threads_[started_++] = thread;
    }
    work_.notify_all();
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
        if (pool.stopping_) return nullptr;
        pool.work_.wait(lock);
    }
}

OptionsPool::~OptionsPool() {
    if (pool_ != nullptr && pool_->Forked()) (void)pool_.release();
}

DecodePool* OptionsPool::Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A child made by fork gets a pool of its own, with threads it has.
    if (pool_ != nullptr && pool_->Forked()) (void)pool_.release();
    if (pool_ == nullptr) pool_.reset(new (std::nothrow) DecodePool);
    return pool_.get();
}

void PoolThreads::RunAll(uint32_t count, Task task, void* context) {
    DecodePool* pool = pool_.Get();
    if (pool != nullptr) {
        pool->RunAll(count, width_ - 1, task, context);
        return;
    }
    // Out of memory for the pool: the bands one after the other, on this thread.
    for (uint32_t i = 0; i < count; ++i) task(context, i);
}

}  // namespace qbs

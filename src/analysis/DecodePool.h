// The threads the library decodes a large picture's bands on (src/decode/Bands.h) when the
// options ask for more than one (qbs_options_set_decode_threads): one pool for the process, whose
// threads are started the first time a picture is decoded in bands and then wait for the next,
// so that a run of small files starts none, and a run of many large ones starts them once.
// Analyses on several threads at once share it: each runs its own picture's tasks, and the pool's
// threads take the tasks left of any picture, so that there are never more of them than the most
// any analysis asked for, less one.
#ifndef QBS_ANALYSIS_DECODE_POOL_H
#define QBS_ANALYSIS_DECODE_POOL_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "decode/DecodeThreads.h"

namespace qbs {

class DecodePool {
public:
    // Starts body(argument) on a new thread of its own, which ends when body returns; false when
    // the system starts none.
    using StartThread = bool (*)(void* (*body)(void*), void* argument);

    explicit DecodePool(StartThread start);
    // Waits for the pool's threads to end; no task may be running.
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    // The process's pool, on threads of the system's (none on Windows and in WebAssembly, where
    // bands are not decoded).
    static DecodePool& OfProcess();

    // Runs task(context, i) for every i below count on the calling thread and, side by side, on
    // up to helpers of the pool's threads, which it starts if fewer are there; returns once every
    // task has returned. A thread the system does not start leaves more tasks to the others.
    void RunAll(uint32_t count, uint32_t helpers, DecodeThreads::Task task, void* context);

    // The threads started so far.
    uint32_t Started();

private:
    struct Batch;

    static void* Serve(void* pool);
    Batch* Open();  // the first batch with tasks left; under the lock

    StartThread start_;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    Batch* batches_ = nullptr;  // the callers', oldest first
    uint32_t started_ = 0;  // threads started and not yet ended
    bool stopping_ = false;
};

// Threads lent through the pool for one analysis: width tasks side by side, the analysing
// thread's included.
class PoolThreads final : public DecodeThreads {
public:
    PoolThreads(DecodePool& pool, uint32_t width) : pool_(pool), width_(width) {}

    uint32_t Width() const override { return width_; }
    void RunAll(uint32_t count, Task task, void* context) override {
        pool_.RunAll(count, width_ - 1, task, context);
    }

private:
    DecodePool& pool_;
    uint32_t width_;
};

}  // namespace qbs

#endif

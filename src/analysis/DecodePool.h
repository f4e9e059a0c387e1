// The threads the library decodes a large picture's bands on (src/decode/Bands.h) when the
// options ask for more than one (qbs_options_set_decode_threads). Each options object has a pool
// of its own, made the first time one of its analyses decodes in bands, whose threads then wait for
// the next, so that a run of small files starts none and a run of many large ones starts them once;
// freeing the options ends and joins them, so that no thread of the library outlives the handle
// that asked for it (a program may then unload the library).
// Analyses on several threads at once with the same options share its pool: each runs its own
// picture's tasks, and the pool's threads take the tasks left of any picture, so that there are
// never more of them than the most any analysis asked for, less one.
#ifndef QBS_ANALYSIS_DECODE_POOL_H
#define QBS_ANALYSIS_DECODE_POOL_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "decode/Bands.h"
#include "decode/DecodeThreads.h"

namespace qbs {

class DecodePool {
public:
    // How the pool makes its threads: start runs body(argument) on a new thread and gives the
    // handle to join it by, null when the system starts none; join waits for that thread to end
    // and lets the handle go.
    struct SystemThreads {
        void* (*start)(void* (*body)(void*), void* argument);
        void (*join)(void* thread);
    };
    // The system's threads (none on Windows and in WebAssembly, where bands are not decoded).
    static const SystemThreads kSystem;

    explicit DecodePool(SystemThreads system = kSystem);
    // Ends the pool's threads and waits for each; no task may be running.
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    // Runs task(context, i) for every i below count on the calling thread and, side by side, on
    // up to helpers of the pool's threads, which it starts if fewer are there; returns once every
    // task has returned. A thread the system does not start leaves more tasks to the others.
    void RunAll(uint32_t count, uint32_t helpers, DecodeThreads::Task task, void* context);

    // The threads started so far.
    uint32_t Started();
    // This is a child made by fork after the pool was made: its threads and their waits are the
    // parent's, so the pool can be neither used nor destroyed here (a condition variable's end
    // waits for its waiters).
    bool Forked() const;

private:
    struct Batch;
    // No picture is decoded on more threads than this, the caller's included.
    static constexpr uint32_t kMostThreads = kMaxBandThreads - 1;

    static void* Serve(void* pool);
    Batch* Open();  // the first batch with tasks left; under the lock

    SystemThreads system_;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    Batch* batches_ = nullptr;  // the callers', oldest first
    void* threads_[kMostThreads] = {};
    uint32_t started_ = 0;  // of threads_
    long process_;          // that started them
    bool stopping_ = false;
};

// The pool of one options object: made once, by whichever of the threads sharing the options
// first decodes in bands, and ended with the options. A copy of the options has none until it
// decodes in bands itself, nor has a child made by fork.
class OptionsPool {
public:
    OptionsPool() = default;
    OptionsPool(const OptionsPool&) {}
    OptionsPool& operator=(const OptionsPool&) { return *this; }
    // Ends the pool; in a child made by fork, leaves the parent's.
    ~OptionsPool();

    // The pool, made if there is none yet; null when memory runs out.
    DecodePool* Get();

private:
    std::mutex mutex_;
    std::unique_ptr<DecodePool> pool_;
};

// Threads lent through an options object's pool for one analysis: width tasks side by side, the
// analysing thread's included.
class PoolThreads final : public DecodeThreads {
public:
    PoolThreads(OptionsPool& pool, uint32_t width) : pool_(pool), width_(width) {}

    uint32_t Width() const override { return width_; }
    void RunAll(uint32_t count, Task task, void* context) override;

private:
    OptionsPool& pool_;
    uint32_t width_;
};

}  // namespace qbs

#endif

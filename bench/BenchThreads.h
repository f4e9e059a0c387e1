// Threads the decoder benchmark lends the decoder, as a program's job threads would be: a pool
// made once, whose threads wait between pictures rather than being made for each.
#ifndef QBS_BENCH_BENCH_THREADS_H
#define QBS_BENCH_BENCH_THREADS_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "decode/DecodeThreads.h"

namespace qbs_bench {

class BenchThreads final : public qbs::DecodeThreads {
public:
    // width threads in all: the calling one and width - 1 of the pool's.
    explicit BenchThreads(uint32_t width);
    ~BenchThreads();
    BenchThreads(const BenchThreads&) = delete;
    BenchThreads& operator=(const BenchThreads&) = delete;

    uint32_t Width() const override { return width_; }
    void RunAll(uint32_t count, Task task, void* context) override;

private:
    void Serve();
    bool TakeOne();

    uint32_t width_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    Task task_ = nullptr;
    void* context_ = nullptr;
    uint32_t count_ = 0;
    uint32_t next_ = 0;
    uint32_t running_ = 0;
    bool stopping_ = false;
};

}  // namespace qbs_bench

#endif

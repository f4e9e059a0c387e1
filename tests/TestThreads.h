// Threads the tests lend the decoder: side by side on threads of their own, or, as a caller whose
// threads are all busy would, one task after the other, the last first.
#ifndef QBS_TESTS_TEST_THREADS_H
#define QBS_TESTS_TEST_THREADS_H

#include <cstdint>

#include "decode/DecodeThreads.h"

namespace qbs_test {

class TestThreads : public qbs::DecodeThreads {
public:
    enum class Order { kSideBySide, kOneAfterAnother };

    TestThreads(uint32_t width, Order order) : width_(width), order_(order) {}

    uint32_t Width() const override { return width_; }
    void RunAll(uint32_t count, Task task, void* context) override;

    uint32_t tasksRun() const { return tasksRun_; }

private:
    uint32_t width_;
    Order order_;
    uint32_t tasksRun_ = 0;
};

}  // namespace qbs_test

#endif

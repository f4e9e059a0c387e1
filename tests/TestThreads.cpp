/*
 * Runs tasks 0 to count - 1, either side by side with task 0 on the calling thread, or in turn
 * from the last down, and returns once all are done.
 */
#include "TestThreads.h"

#include <thread>
#include <vector>

namespace qbs_test {

void TestThreads::RunAll(uint32_t count, Task task, void* context) {
    tasksRun_ += count;
    if (order_ == Order::kOneAfterAnother) {
        // A count of 3 runs 2, 1, 0; a count of 0 runs nothing.
        for (uint32_t i = count; i-- > 0;) task(context, i);
        return;
    }
    std::vector<std::thread> threads;
    for (uint32_t i = 1; i < count; ++i) threads.emplace_back(task, context, i);
    if (count > 0) task(context, 0);
    for (std::thread& thread : threads) thread.join();
}

}  // namespace qbs_test

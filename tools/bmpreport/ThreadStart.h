// Threads that a run takes on as it goes. The system may refuse one (no memory for its stack, a
// limit on threads or on address space): that is no failure of the run, which only goes on with
// the threads it has.
#ifndef BMPREPORT_THREAD_START_H
#define BMPREPORT_THREAD_START_H

#include <cstddef>
#include <functional>
#include <thread>

namespace bmpreport {

// Starts body on a new thread in *thread; false when the system does not start one. The threads
// take a stack of kThreadStack bytes, not the system's default (8 MB where the stack limit is
// 8 MB), so that a limit on address space leaves room for the reports.
constexpr std::size_t kThreadStack = 512 * 1024;
bool StartThread(std::thread* thread, std::function<void()> body);

// For tests: from now on at most count more threads start, and the rest fail as the system's
// refusal does; -1 for no limit. Returns how many the limit before still allowed.
int LimitThreadStarts(int count);

}  // namespace bmpreport

#endif

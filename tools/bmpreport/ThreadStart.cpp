#include "ThreadStart.h"

#include <atomic>
#include <mutex>
#include <new>
#include <system_error>

#if defined(__GLIBC__)
#include <pthread.h>
#endif

namespace bmpreport {
namespace {

std::atomic<int> g_startsLeft{-1};

// A worker's deepest frames take some tens of kilobytes (the analysis keeps its blocks on the
// heap): the whole corpus, decoded, runs on 64 KB. Eight times that leaves room for a
// sanitizer's redzones. std::thread takes the process's default, which glibc lets us set.
void SetThreadStack() {
#if defined(__GLIBC__)
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    if (pthread_attr_setstacksize(&attributes, kThreadStack) == 0) {
        pthread_setattr_default_np(&attributes);
    }
    pthread_attr_destroy(&attributes);
#endif
}

}  // namespace

bool StartThread(std::thread* thread, std::function<void()> body) {
    static std::once_flag stackSet;
    std::call_once(stackSet, SetThreadStack);
    for (int left = g_startsLeft.load(); left >= 0;) {
        if (left == 0) return false;
        if (g_startsLeft.compare_exchange_weak(left, left - 1)) break;
    }
    try {
        *thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;  // EAGAIN: no thread now
    } catch (const std::bad_alloc&) {
        return false;  // not even the memory to describe one
    }
}

int LimitThreadStarts(int count) { return g_startsLeft.exchange(count); }

}  // namespace bmpreport

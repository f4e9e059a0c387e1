#include "ThreadStart.h"

#include <atomic>
#include <new>
#include <system_error>

namespace bmpreport {
namespace {

std::atomic<int> g_startsLeft{-1};

}  // namespace

bool StartThread(std::thread* thread, std::function<void()> body) {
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

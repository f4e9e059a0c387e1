#include "ThreadStart.h"

#include <atomic>
#include <new>
#include <system_error>

namespace bmpreport {
namespace {

std::atomic<int> g_refusals{0};

}  // namespace

bool StartThread(std::thread* thread, std::function<void()> body) {
    int refusals = g_refusals.load();
    while (refusals > 0) {
        if (g_refusals.compare_exchange_weak(refusals, refusals - 1)) return false;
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

void RefuseThreadStarts(int count) { g_refusals.store(count); }

}  // namespace bmpreport

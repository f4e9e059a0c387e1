#include "TemporaryFiles.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <initializer_list>

#if !defined(_WIN32)
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

enum SlotState : int { kFree, kFilling, kCreating, kTracked };

struct Slot {
    std::atomic<int> state{kFree};
    int folder = -1;
    char name[kTemporaryNameSize] = {};
};

// A fixed table, never moved or freed: a handler may read it at any moment until the process ends.
Slot g_slots[kMaxTemporaryFiles];
constexpr std::size_t g_capacity = kMaxTemporaryFiles;
std::atomic<std::size_t> g_hint{0};
std::atomic<bool> g_interrupted{false};
std::atomic<void (*)()> g_hook{nullptr};

#if !defined(_WIN32)

bool AnyBeingCreated() {
    for (std::size_t i = 0; i < g_capacity; ++i) {
        if (g_slots[i].state.load() == kCreating) return true;
    }
    return false;
}

void RemoveTrackedFiles() {
    // A creation under way on another thread ends within its open(2): wait for it, so that the
    // file is seen. One that never ends is this thread's own, cut short by the signal; its name
    // is removed all the same.
    const timespec pause{0, 1000000};
    for (int waited = 0; waited < 100 && AnyBeingCreated(); ++waited) nanosleep(&pause, nullptr);
    for (std::size_t i = 0; i < g_capacity; ++i) {
        const int state = g_slots[i].state.load();
        if (state == kCreating || state == kTracked) unlinkat(g_slots[i].folder, g_slots[i].name, 0);
    }
}

extern "C" void EndOnSignal(int signal) {
    g_interrupted.store(true);
    if (void (*hook)() = g_hook.load()) hook();
    RemoveTrackedFiles();
    // The default action, once this handler returns: the process ends as the signal would have
    // ended it, and its parent sees which signal that was.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallHandlers() {
    // Beyond a file-size limit a write fails with EFBIG, which is told, instead of the signal
    // ending the process part way through a report.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action;
        if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = EndOnSignal;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        sigaddset(&action.sa_mask, SIGHUP);
        sigaction(signal, &action, nullptr);
    }
}

#else

void InstallHandlers() {}

#endif

// A signal is ending the process: the slot is given up and the thread waits for the end.
void WaitForTheEnd(std::size_t slot) {
    g_slots[slot].state.store(kFree);
#if !defined(_WIN32)
    for (;;) pause();
#endif
}

}  // namespace

void PrepareTemporaryFiles() {
    static std::atomic<bool> installed{false};
    if (!installed.exchange(true)) InstallHandlers();
}

void SetInterruptHook(void (*hook)()) { g_hook.store(hook); }

bool Interrupted() { return g_interrupted.load(); }

int TrackTemporaryFile(int folder, const char* name) {
    if (std::strlen(name) >= kTemporaryNameSize) return -1;
    const std::size_t start = g_hint.load(std::memory_order_relaxed);
    for (std::size_t n = 0; n < g_capacity; ++n) {
        const std::size_t i = (start + n) % g_capacity;
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        g_slots[i].folder = folder;
        std::strcpy(g_slots[i].name, name);
        g_slots[i].state.store(kCreating);
        g_hint.store(i + 1, std::memory_order_relaxed);
        // A handler that looked at the slots before this one was marked has set the flag
        // already: then the file is never made.
        if (g_interrupted.load()) WaitForTheEnd(i);
        return static_cast<int>(i);
    }
    return -1;
}

void ForgetTemporaryFile(int slot) {
    if (slot >= 0) g_slots[slot].state.store(kFree);
}

void CreatedTemporaryFile(int slot) {
    if (!g_interrupted.load()) {
        g_slots[slot].state.store(kTracked);
        return;
    }
#if !defined(_WIN32)
    unlinkat(g_slots[slot].folder, g_slots[slot].name, 0);
#endif
    WaitForTheEnd(static_cast<std::size_t>(slot));
}

}  // namespace bmpreport

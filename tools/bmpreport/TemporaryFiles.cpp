#include "TemporaryFiles.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "ExitStatus.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

enum SlotState : int { kFree, kFilling, kCreating, kTracked, kExchanging };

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

bool AnyIn(int state) {
    for (std::size_t i = 0; i < g_capacity; ++i) {
        if (g_slots[i].state.load() == state) return true;
    }
    return false;
}

void Pause(int milliseconds, int state) {
    const timespec pause{0, 1000000};
    for (int waited = 0; waited < milliseconds && AnyIn(state); ++waited) nanosleep(&pause, nullptr);
}

void RemoveTrackedFiles() {
    // A creation under way on another thread ends within its open(2): wait for it, so that the
    // file is seen. One that never ends is this thread's own, cut short by the signal; its name
    // is removed all the same. An exchange holds the signals on its own thread, so it is always
    // another's, and ends within a few system calls; one that has not ended by then keeps its
    // name, which may hold someone else's file.
    Pause(100, kCreating);
    Pause(2000, kExchanging);
    for (std::size_t i = 0; i < g_capacity; ++i) {
        const int state = g_slots[i].state.load();
        if (state == kCreating || state == kTracked) unlinkat(g_slots[i].folder, g_slots[i].name, 0);
    }
}

// What the handler does before the end: it must not wait for a lock or allocate.
void BeforeTheEnd() {
    g_interrupted.store(true);
    if (void (*hook)() = g_hook.load()) hook();
    RemoveTrackedFiles();
}

[[noreturn]] void EndByDefault(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(kExitFailed);  // a signal whose default is not the end
}

extern "C" void EndOnSignal(int signal) {
    BeforeTheEnd();
    // The default action, once this handler returns: the process ends as the signal would have
    // ended it, and its parent sees which signal that was.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

#if defined(__SANITIZE_ADDRESS__)
#define QBS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QBS_SANITIZED 1
#endif
#endif

// Every signal whose default action ends the process, but SIGKILL and SIGSTOP, which no handler
// can take, and SIGXFSZ, which is ignored.
void InstallHandlers() {
    // Beyond a file-size limit a write fails with EFBIG, which is told, instead of the signal
    // ending the process part way through a report.
    std::signal(SIGXFSZ, SIG_IGN);
    const int asynchronous[] = {
        SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,
        SIGVTALRM, SIGPROF,
#if defined(SIGIO)
        SIGIO,
#endif
#if defined(SIGPWR)
        SIGPWR,
#endif
#if defined(SIGSTKFLT)
        SIGSTKFLT,
#endif
    };
    // The faults of a program gone wrong end it too; under a sanitizer they are its to report.
    const int faults[] = {
#if !defined(QBS_SANITIZED)
        SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS,
#endif
        0,
    };
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = EndOnSignal;
    // One handler at a time on a thread: every other signal waits until the process ends.
    sigfillset(&action.sa_mask);
    const auto install = [&](int signal) {
        struct sigaction before;
        if (signal == 0 || sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
            return;
        }
        sigaction(signal, &action, nullptr);
    };
    for (const int signal : asynchronous) install(signal);
    for (const int signal : faults) install(signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX) && !defined(__EMSCRIPTEN__)
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) install(signal);
#endif
}

#else

void InstallHandlers() {}
void BeforeTheEnd() { g_interrupted.store(true); }
[[noreturn]] void EndByDefault(int) { std::_Exit(kExitFailed); }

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

void EndAsSignalWould(int signal) {
    BeforeTheEnd();
    EndByDefault(signal);
}

void ExitRemovingTemporaryFiles(int status) {
    BeforeTheEnd();
    std::_Exit(status);
}

void EndOutOfMemory() {
    static const char kMessage[] = "bmpreport: out of memory\n";
    static std::atomic<bool> told{false};
    BeforeTheEnd();
    // Once, whichever threads find it at the same time.
    if (!told.exchange(true)) {
#if defined(_WIN32)
        (void)_write(2, kMessage, sizeof kMessage - 1);
#else
        (void)write(2, kMessage, sizeof kMessage - 1);
#endif
    }
    std::_Exit(kExitFailed);
}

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

ExchangeWindow::ExchangeWindow(int slot) : slot_(slot) {
#if !defined(_WIN32)
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
    if (slot_ < 0) return;
    g_slots[slot_].state.store(kExchanging);
    // A handler that looked at the slots before this one was marked has set the flag already;
    // one that looks later waits for the window. The file is still the report.
    if (g_interrupted.load()) {
        unlinkat(g_slots[slot_].folder, g_slots[slot_].name, 0);
        WaitForTheEnd(static_cast<std::size_t>(slot_));
    }
#endif
}

// Only from the window's own state: a slot forgotten meanwhile may be another file's already.
void ExchangeWindow::Forget() {
    int exchanging = kExchanging;
    if (slot_ >= 0) g_slots[slot_].state.compare_exchange_strong(exchanging, kFree);
    slot_ = -1;
}

ExchangeWindow::~ExchangeWindow() {
#if !defined(_WIN32)
    int exchanging = kExchanging;
    if (slot_ >= 0) g_slots[slot_].state.compare_exchange_strong(exchanging, kTracked);
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
#endif
}

}  // namespace bmpreport

// The Windows test program ends only once every thread it has started has begun to run.
//
// Wine 8.0 can crash a process that ends while one of its threads is still starting: the thread,
// stopped in its first call to the wine server, takes the signal that ends it twice, and the
// second handler faults (seen on 32-bit wine: status 139 after "[  PASSED  ] 8 tests.", in about
// one run in a hundred of a suite of quick cases on a busy machine). GoogleTest starts such a
// thread for each thread that first uses its thread-local state, the main thread included: a
// watcher that waits for that thread's end. A suite of cases that take no time ends a millisecond
// later, before the watcher has begun. So at exit the main thread waits, for at most 10 s, until
// the process has no more threads than have been through the loader's thread attach, which comes
// after a thread's start.
#include <windows.h>
#include <tlhelp32.h>

#include <atomic>

namespace {

std::atomic<long> begun{1};  // the main thread

void NTAPI CountThreads(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) ++begun;
    if (reason == DLL_THREAD_DETACH) --begun;
}

// The loader calls the TLS callbacks of the program for every thread (mingw-w64 gathers them
// between .CRT$XLA and .CRT$XLZ).
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK qbs_count_threads =
    CountThreads;

long ThreadsOfThisProcess() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    long count = 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

struct WaitForStartingThreads {
    ~WaitForStartingThreads() {
        for (int waited = 0; waited < 1000 && ThreadsOfThisProcess() > begun; ++waited) Sleep(10);
    }
} wait_at_exit;

}  // namespace

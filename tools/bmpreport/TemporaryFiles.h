// The temporary files of the reports in flight, removed whenever the process ends but by SIGKILL:
// a signal that ends it (SIGINT, SIGTERM, SIGHUP, SIGPIPE from a closed standard error and every
// other one whose default is to end the process), a closed standard output, a write that fails,
// an abort. A kill leaves neither a partial report nor a temporary file behind.
//
// The handler may run on any thread while the others go on, so a file is tracked before it is
// created, and its creator looks for the signal right before and right after creating it: a
// creator that sees it makes no file or removes its own, and the handler waits for the creations
// under way before it removes the rest. While a report is exchanged with the file at its name,
// its temporary name may hold that other file: the exchange holds the signals off, and the
// handler waits for it too, so it never removes what may be someone else's.
#ifndef BMPREPORT_TEMPORARY_FILES_H
#define BMPREPORT_TEMPORARY_FILES_H

#include <cstddef>

#if !defined(_WIN32)
#include <csignal>
#endif

namespace bmpreport {

// The longest temporary name tracked, its NUL included.
constexpr std::size_t kTemporaryNameSize = 48;

// The most files tracked at once: a full window of reports in flight, and one more.
constexpr std::size_t kMaxTemporaryFiles = 2049;

// Installs the handlers, once; a signal that the parent process set to be ignored (nohup) stays
// ignored. Call before the first file is tracked.
void PrepareTemporaryFiles();

// Code that the handler runs first, such as erasing the progress line: it must be
// async-signal-safe (write(2), no locks, no allocation). Null for none.
void SetInterruptHook(void (*hook)());

// True once a signal is ending the process: its handler has removed the temporary files, and a
// report put in place or a problem told now would only be noise before the end.
bool Interrupted();

// Ends the process as the signal's default action does, after what its handler does: the hook,
// then the temporary files removed. For an end the command decides on itself, such as a closed
// standard output (SIGPIPE) when SIGPIPE is ignored.
[[noreturn]] void EndAsSignalWould(int signal);
// Exits with the status once the temporary files are removed.
[[noreturn]] void ExitRemovingTemporaryFiles(int status);
// Memory ran out: says so on standard error, with nothing more to allocate, and exits with
// status 1 once the temporary files are removed. On any thread; the run's new-handler.
[[noreturn]] void EndOutOfMemory();

// Tracks the name in the folder (a descriptor; unused on Windows) before the file is created.
// Returns the slot, or -1 when every slot is taken.
int TrackTemporaryFile(int folder, const char* name);
// Right after the attempt to create the tracked file, whether it was made or not. When a signal is
// ending the process, removes the file and waits for the end, which is near.
void CreatedTemporaryFile(int slot);
// Once the file is renamed or removed, or was never made.
void ForgetTemporaryFile(int slot);

// While the tracked file is exchanged with the file at its report's name and back: the signals
// that end the process are held on this thread, and a handler on another waits for the window to
// close. When a signal is ending the process already, the constructor removes the file, which
// still is the report, and waits for the end.
class ExchangeWindow {
public:
    explicit ExchangeWindow(int slot);
    ~ExchangeWindow();
    ExchangeWindow(const ExchangeWindow&) = delete;
    ExchangeWindow& operator=(const ExchangeWindow&) = delete;
    // The temporary name no longer holds the report: nothing may remove it now.
    void Forget();

private:
    int slot_;
#if !defined(_WIN32)
    sigset_t saved_;
#endif
};

}  // namespace bmpreport

#endif

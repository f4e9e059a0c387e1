// The temporary files of the reports in flight, removed when SIGINT, SIGTERM or SIGHUP ends the
// process, so that a kill leaves neither a partial report nor a temporary file behind.
//
// The handler may run on any thread while the others go on, so a file is tracked before it is
// created, and its creator looks for the signal right before and right after creating it: a
// creator that sees it makes no file or removes its own, and the handler waits for the creations
// under way before it removes the rest.
#ifndef BMPREPORT_TEMPORARY_FILES_H
#define BMPREPORT_TEMPORARY_FILES_H

#include <cstddef>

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

// Tracks the name in the folder (a descriptor; unused on Windows) before the file is created.
// Returns the slot, or -1 when every slot is taken.
int TrackTemporaryFile(int folder, const char* name);
// Right after the attempt to create the tracked file, whether it was made or not. When a signal is
// ending the process, removes the file and waits for the end, which is near.
void CreatedTemporaryFile(int slot);
// Once the file is renamed or removed, or was never made.
void ForgetTemporaryFile(int slot);

}  // namespace bmpreport

#endif

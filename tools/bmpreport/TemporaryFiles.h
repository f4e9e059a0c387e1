// The temporary files of the reports in flight, removed when SIGINT, SIGTERM or SIGHUP ends the
// process, so that a kill leaves neither a partial report nor a temporary file behind.
//
// The handler may run on any thread while the others go on, so a file is tracked before it is
// created, and its creator looks once more after creating it: whichever of the two comes last
// removes it.
#ifndef BMPREPORT_TEMPORARY_FILES_H
#define BMPREPORT_TEMPORARY_FILES_H

#include <cstddef>

namespace bmpreport {

// The longest temporary name tracked, its NUL included.
constexpr std::size_t kTemporaryNameSize = 48;

// Makes room for `capacity` files at once and installs the handlers; a signal that the parent
// process set to be ignored (nohup) stays ignored. Call before the first file is tracked.
void PrepareTemporaryFiles(std::size_t capacity);

// Code that the handler runs first, such as erasing the progress line: it must be
// async-signal-safe (write(2), no locks, no allocation). Null for none.
void SetInterruptHook(void (*hook)());

// Tracks the name in the folder (a descriptor; unused on Windows) before the file is created.
// Returns the slot, or -1 when every slot is taken.
int TrackTemporaryFile(int folder, const char* name);
// Once the file is renamed or removed.
void ForgetTemporaryFile(int slot);

// Called right after the tracked file was created: when a signal is ending the process, removes
// it and waits for the end, which is near.
void StopIfInterrupted(int folder, const char* name);

}  // namespace bmpreport

#endif

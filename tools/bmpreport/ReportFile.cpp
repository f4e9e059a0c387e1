/*
 * Writes report data under a temporary name, looks at what a final name holds, and renames the one
 * to the other, with a Windows and a POSIX half behind the same functions. WriteTemporaryFile
 * fills the file that CreateTemporaryFile opens; a caller can then try PutInPlaceIfFree and, on
 * EEXIST, use LookAtName to choose between PutInPlace and RemoveTemporaryFile. On POSIX the slot
 * taken from TrackTemporaryFile has to be given back on each of these paths, because the signal
 * handler removes whatever is still tracked.
 */
#include "ReportFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "TemporaryFiles.h"
#include "render/DataFormats.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

// Enough for the longest prefix below.
constexpr std::size_t kHeadBytes = 160;

// Shared by all threads, so two files made at once by one process get different numbers.
std::atomic<unsigned long> g_sequence{0};

// The longest prefix: with CR LF it takes 2 + 80 + 2 + 20 + 37 + 2 = 143 bytes, which still fits
// in kHeadBytes.
std::string TextReportStart(const char* lineEnd) {
    const std::string rule(80, '=');
    return lineEnd + rule + lineEnd + std::string(20, ' ') + "BMP BITMAP ANALYZER - DETAILED REPORT" +
           lineEnd;
}

// The header row's first columns; later versions may add columns at its end.
std::string CsvTableStart() {
    qbs::ReportText header;
    qbs::WriteCsvHeader(header);
    // Cut to 64 bytes, so that a header row that grows does not outgrow the bytes LookAtName
    // reads.
    return std::string(header.data(), std::min<std::size_t>(header.size(), 64));
}

// A head shorter than the prefix is no match, so a file cut off within its first lines does not
// count as a report.
bool StartsWith(std::string_view head, std::string_view prefix) {
    return head.size() >= prefix.size() && head.compare(0, prefix.size(), prefix) == 0;
}

// Process 4711 with the sequence at 0 gives ".bmpreport-4711-0.tmp"; the next call gives "-1", so
// a retry never asks for the same name.
std::string TemporaryName(unsigned long process) {
    char name[kTemporaryNameSize];
    std::snprintf(name, sizeof name, ".bmpreport-%lu-%lu.tmp", process, g_sequence++);
    return name;
}

}  // namespace

bool HoldsReport(const char* head, std::size_t size) {
    // Built on the first call and then reused. A new kind of output needs its start added here, or
    // LookAtName answers kNotReport for the command's own files.
    static const std::string kStarts[] = {
        TextReportStart("\n"),
        TextReportStart("\r\n"),  // as written on Windows
        "Error: Cannot open file '",
        "Error: Cannot read BMP file header",
        "Error: File is not a valid BMP file (magic number: 0x",
        "Error: Cannot read BMP info header",
        "{\"path\":",
        CsvTableStart(),
    };
    const std::string_view text(head, size);
    for (const std::string& start : kStarts) {
        if (StartsWith(text, start)) return true;
    }
    return false;
}

// kNothing and kReport would also get the default text, so this is meant only for the answers that
// forbid replacing.
const char* NotReplacedBecause(NameHolds holds) {
    switch (holds) {
        case NameHolds::kLink: return "is a symbolic link, not replaced";
        case NameHolds::kNotRegular: return "is not a regular file, not replaced";
        default: return "is not a report of bmpreport, not replaced";
    }
}

int WriteTemporaryFile(const Folder& folder, const char* data, std::size_t size, bool text,
                       TemporaryFile* file) {
    int error = 0;
    const int fd = CreateTemporaryFile(folder, text, file, &error);
    if (fd < 0) return error;
    // A write may take fewer bytes than asked, so data and size move on by what was taken. With no
    // data the loop is skipped and the file stays empty.
    while (size > 0) {
#if defined(_WIN32)
        // The count is an unsigned and the result an int, so one call is held to 1 GiB, which fits
        // in both.
        const int wrote = _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1 << 30)));
#else
        const ssize_t wrote = write(fd, data, size);
        if (wrote < 0 && errno == EINTR) continue;
#endif
        // A result of 0 with bytes still left sets no errno, so it is told as a full disk.
        if (wrote <= 0) {
            error = wrote < 0 ? errno : ENOSPC;
            break;
        }
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
#if defined(_WIN32)
    if (_close(fd) != 0 && error == 0) error = errno;
#else
    // Closing can bring up a write error held back until then, so its failure counts too, but an
    // earlier error is the one returned.
    if (close(fd) != 0 && error == 0) error = errno;
#endif
    // Removed only after the close, since Windows refuses to delete a file that _open still holds.
    if (error != 0) RemoveTemporaryFile(folder, *file);
    return error;
}

#if defined(_WIN32)

namespace {

bool IdentifyHandle(HANDLE handle, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) return false;
    identity->device = information.dwVolumeSerialNumber;
    // The file number comes in two halves: high 1 and low 2 make 0x100000002.
    identity->file = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return true;
}

}  // namespace

int CreateTemporaryFile(const Folder& folder, bool text, TemporaryFile* file, int* error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(GetCurrentProcessId());
        const std::string path = folder.prefix() + name;
        // _O_EXCL makes the open fail when the name exists, so a file already there is never
        // written to.
        const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_NOINHERIT |
                                               (text ? _O_TEXT : _O_BINARY),
                             _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        file->name = name;
        file->slot = -1;
        // Failing to identify the file is not an error: it is written all the same, with a default
        // identity.
        if (!IdentifyHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &file->identity)) {
            file->identity = FileIdentity{};
        }
        return fd;
    }
    *error = EEXIST;
    return -1;
}

NameHolds LookAtName(const Folder& folder, const std::string& name, FileIdentity* identity) {
    const std::string path = folder.prefix() + name;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Also the answer when the attributes cannot be read for some other reason; identity is then
    // left as it was.
    if (attributes == INVALID_FILE_ATTRIBUTES) return NameHolds::kNothing;
    // The name itself, never what a reparse point leads to.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE && !IdentifyHandle(handle, identity)) *identity = {};
    NameHolds holds = NameHolds::kNotReport;
    // Tested before the directory attribute, because a junction carries both and has to count as a
    // link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        holds = NameHolds::kLink;
    } else if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ||
               (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK)) {
        holds = NameHolds::kNotRegular;
    } else if (handle != INVALID_HANDLE_VALUE) {
        char head[kHeadBytes];
        DWORD got = 0;
        // A file that cannot be opened or read stays kNotReport, so it is never taken for one that
        // may be replaced.
        if (ReadFile(handle, head, sizeof head, &got, nullptr) && HoldsReport(head, got)) {
            holds = NameHolds::kReport;
        }
    }
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return holds;
}

bool IdentifyName(const Folder& folder, const std::string& name, FileIdentity* identity) {
    const std::string path = folder.prefix() + name;
    // Access 0 asks only for the file's data about itself, so no read permission is needed;
    // without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = IdentifyHandle(handle, identity);
    CloseHandle(handle);
    return known;
}

int PutInPlaceIfFree(const Folder& folder, TemporaryFile& file, const std::string& name) {
    const std::string from = folder.prefix() + file.name;
    const std::string to = folder.prefix() + name;
    // With no flags the move fails when the name is taken, which makes the check and the rename
    // one step.
    if (MoveFileExA(from.c_str(), to.c_str(), 0)) return 0;
    // Read before RemoveTemporaryFile, whose own system call may overwrite it.
    const DWORD failure = GetLastError();
    if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) return EEXIST;
    RemoveTemporaryFile(folder, file);
    return ErrnoOfSystemError(failure);
}

int PutInPlace(const Folder& folder, TemporaryFile& file, const std::string& name) {
    const std::string from = folder.prefix() + file.name;
    const std::string to = folder.prefix() + name;
    // The flag is the only difference from PutInPlaceIfFree: whatever file has the name is
    // replaced, so the caller must have looked at it first.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    const int error = ErrnoOfSystemError(GetLastError());
    RemoveTemporaryFile(folder, file);
    return error;
}

void RemoveTemporaryFile(const Folder& folder, TemporaryFile& file) {
    DeleteFileA((folder.prefix() + file.name).c_str());
}

bool IsPlaceToWrite(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool device = GetFileType(handle) == FILE_TYPE_CHAR;
    CloseHandle(handle);
    return device;
}

#else

int CreateTemporaryFile(const Folder& folder, bool /*text*/, TemporaryFile* file, int* error) {
    const int at = folder.descriptor();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(static_cast<unsigned long>(getpid()));
        // Tracked before the file exists: if it were tracked after openat, a signal between the
        // two would leave the file behind.
        const int slot = TrackTemporaryFile(at, name.c_str());
        if (slot < 0) {
            *error = EMFILE;
            return -1;
        }
        const int fd = openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0666);
        // Called before errno is read and also when openat failed. When it returns it has only
        // stored the slot's state, so errno is still that of openat.
        CreatedTemporaryFile(slot);
        if (fd < 0) {
            const int failure = errno;
            // Given back before the next attempt, which takes a slot of its own; otherwise each
            // name already in use would cost one for good.
            ForgetTemporaryFile(slot);
            if (failure == EEXIST) continue;  // left by a process of the same id, killed
            *error = failure;
            return -1;
        }
        struct stat status;
        if (fstat(fd, &status) == 0) {
            file->identity = {static_cast<uint64_t>(status.st_dev),
                              static_cast<uint64_t>(status.st_ino)};
        }
        file->name = name;
        file->slot = slot;
        return fd;
    }
    *error = EEXIST;
    return -1;
}

NameHolds LookAtName(const Folder& folder, const std::string& name, FileIdentity* identity) {
    struct stat status;
    // The name itself is looked at, so a link is told as a link even when its target is a report
    // or is missing.
    if (fstatat(folder.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return NameHolds::kNothing;
    }
    *identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    if (S_ISLNK(status.st_mode)) return NameHolds::kLink;
    if (!S_ISREG(status.st_mode)) return NameHolds::kNotRegular;
    // O_NONBLOCK and O_NOFOLLOW: whatever was swapped in since, it must not stall the run or lead
    // elsewhere.
    const int fd = openat(folder.descriptor(), name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return NameHolds::kNotReport;
    char head[kHeadBytes];
    std::size_t got = 0;
    struct stat opened;
    NameHolds holds = NameHolds::kNotReport;
    // The name may have passed to another file since fstatat. Only when device and inode still
    // match do the bytes read belong to the file whose identity is returned.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_ino == status.st_ino &&
        opened.st_dev == status.st_dev) {
        // Reads may come up short, so this goes on until the head is full or the file ends: a file
        // of 50 bytes stops at n = 0 with got at 50.
        for (;;) {
            const ssize_t n = pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
            if (got == sizeof head) break;
        }
        if (HoldsReport(head, got)) holds = NameHolds::kReport;
    }
    close(fd);
    return holds;
}

bool IdentifyName(const Folder& folder, const std::string& name, FileIdentity* identity) {
    struct stat status;
    if (fstatat(folder.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    *identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return true;
}

int PutInPlaceIfFree(const Folder& folder, TemporaryFile& file, const std::string& name) {
#if defined(RENAME_NOREPLACE)
    const int at = folder.descriptor();
    if (renameat2(at, file.name.c_str(), at, name.c_str(), RENAME_NOREPLACE) == 0) {
        // Freed only after the rename, so a signal before it still removes the temporary file. A
        // signal between the two finds the old name gone and leaves the report alone.
        ForgetTemporaryFile(file.slot);
        // Another thread may take the freed slot at once; -1 keeps a later call on this file from
        // freeing it under that thread.
        file.slot = -1;
        return 0;
    }
    // EINVAL: a file system that cannot rename so.
    if (errno == EEXIST || errno == EINVAL || errno == ENOSYS) return EEXIST;
    // Saved before RemoveTemporaryFile, whose unlinkat may change errno.
    const int error = errno;
    RemoveTemporaryFile(folder, file);
    return error;
#else
    (void)folder;
    (void)file;
    (void)name;
    return EEXIST;
#endif
}

int PutInPlace(const Folder& folder, TemporaryFile& file, const std::string& name) {
    // The rename swaps the name in one step, so a reader finds either the old file or the whole
    // new one.
    if (renameat(folder.descriptor(), file.name.c_str(), folder.descriptor(), name.c_str()) == 0) {
        ForgetTemporaryFile(file.slot);
        file.slot = -1;
        return 0;
    }
    const int error = errno;
    RemoveTemporaryFile(folder, file);
    return error;
}

void RemoveTemporaryFile(const Folder& folder, TemporaryFile& file) {
    // Unlinked before the slot is freed, so the file is tracked for as long as it exists. Its
    // result is ignored: a name already gone is no problem here.
    unlinkat(folder.descriptor(), file.name.c_str(), 0);
    ForgetTemporaryFile(file.slot);
    file.slot = -1;
}

bool IsPlaceToWrite(const std::string& path) {
    struct stat status, output;
    // Follows links, so /dev/stdout leads to what descriptor 1 has open. With output sent to
    // out.txt, the path out.txt is accepted too, as device and inode are the same.
    if (stat(path.c_str(), &status) != 0) return false;
    return S_ISCHR(status.st_mode) || (fstat(1, &output) == 0 && output.st_dev == status.st_dev &&
                                       output.st_ino == status.st_ino);
}

#endif

}  // namespace bmpreport

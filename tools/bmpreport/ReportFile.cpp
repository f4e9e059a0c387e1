#include "ReportFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "ReportRecognition.h"
#include "TemporaryFiles.h"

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

// Shared by all threads, so two files made at once by one process get different numbers.
std::atomic<unsigned long> g_sequence{0};

// Process 4711 with the sequence at 0 gives ".bmpreport-4711-0.tmp"; the next call gives "-1", so
// a retry never asks for the same name.
std::string TemporaryName(unsigned long process) {
    char name[kTemporaryNameSize];
    std::snprintf(name, sizeof name, ".bmpreport-%lu-%lu.tmp", process, g_sequence++);
    return name;
}

// Room for the file's bytes and one more, so that a file that grew while it was read is seen to
// be longer than it was; at most one more than any report.
std::size_t ReadRoom(uint64_t size) {
    return static_cast<std::size_t>(std::min<uint64_t>(size, LongestReport())) + 1;
}

}  // namespace

void HeldFile::Hold(qbs_descriptor file) {
    Close();
    file_ = file;
}

void HeldFile::Close() {
#if defined(_WIN32)
    if (file_ != nullptr) CloseHandle(file_);
    file_ = nullptr;
#else
    if (file_ >= 0) close(file_);
    file_ = -1;
#endif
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

int WriteTemporaryFile(const Folder& folder, std::initializer_list<std::string_view> pieces,
                       bool text, TemporaryFile* file) {
    int error = 0;
    const int fd = CreateTemporaryFile(folder, text, file, &error);
    if (fd < 0) return error;
    for (const std::string_view piece : pieces) {
        const char* data = piece.data();
        std::size_t size = piece.size();
        while (size > 0 && error == 0) {
#if defined(_WIN32)
            const int wrote = _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1 << 30)));
#else
            const ssize_t wrote = write(fd, data, size);
            if (wrote < 0 && errno == EINTR) continue;
#endif
            if (wrote <= 0) {
                error = wrote < 0 ? errno : ENOSPC;
                break;
            }
            data += wrote;
            size -= static_cast<std::size_t>(wrote);
        }
    }
#if defined(_WIN32)
    if (_close(fd) != 0 && error == 0) error = errno;
#else
    if (close(fd) != 0 && error == 0) error = errno;
#endif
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

// The name itself, never what a reparse point leads to.
HANDLE OpenName(const std::string& path, DWORD access) {
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether a rename refused with ERROR_ACCESS_DENIED may go through in a moment: Windows refuses
// one onto a name whose file someone has open, even for a look that shares everything (another
// thread of this run looking at the earlier report there, another run, an indexer, a virus
// scanner), or whose file is delete-pending; a read-only file or a folder at the name stays.
bool MayBeBusy(const std::string& to) {
    const DWORD attributes = GetFileAttributesA(to.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// MoveFileExA, tried again while the names are busy: such a hold lasts a look, and the waits,
// doubled from 1 ms, give it two seconds in all, however loaded the machine. GetLastError tells
// the last failure.
bool MoveName(const std::string& from, const std::string& to, DWORD flags) {
    for (DWORD wait = 1;; wait *= 2) {
        if (MoveFileExA(from.c_str(), to.c_str(), flags)) return true;
        const DWORD failure = GetLastError();
        const bool busy = failure == ERROR_SHARING_VIOLATION ||
                          (failure == ERROR_ACCESS_DENIED && MayBeBusy(to));
        if (!busy || wait > 1024) {
            SetLastError(failure);
            return false;
        }
        Sleep(wait);
    }
}

int RenameOver(const Folder& folder, TemporaryFile& file, const std::string& name) {
    const std::string from = folder.prefix() + file.name;
    const std::string to = folder.prefix() + name;
    if (MoveName(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
    const int error = ErrnoOfSystemError(GetLastError());
    RemoveTemporaryFile(folder, file);
    return error;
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

NameHolds LookAtOpenFile(qbs_descriptor file, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        return GetFileType(file) == FILE_TYPE_DISK ? NameHolds::kNotReport : NameHolds::kNotRegular;
    }
    identity->device = information.dwVolumeSerialNumber;
    identity->file = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    // Decided on the attributes of what was opened, not of what the path showed before.
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return NameHolds::kLink;
    if ((information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ||
        GetFileType(file) != FILE_TYPE_DISK) {
        return NameHolds::kNotRegular;
    }
    const uint64_t size = (uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    if (size > LongestReport()) return NameHolds::kNotReport;
    std::string bytes(ReadRoom(size), '\0');
    std::size_t got = 0;
    DWORD read = 0;
    while (got < bytes.size() &&
           ReadFile(file, &bytes[got], static_cast<DWORD>(bytes.size() - got), &read, nullptr) &&
           read > 0) {
        got += read;
    }
    return IsWholeReport(std::string_view(bytes.data(), got)) ? NameHolds::kReport
                                                              : NameHolds::kNotReport;
}

NameHolds LookAtName(const Folder& folder, const std::string& name, FileIdentity* identity,
                     HeldFile* held) {
    HANDLE handle = OpenName(folder.prefix() + name, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) {
            return NameHolds::kNothing;
        }
        // There, but not to be read: it may be anyone's.
        handle = OpenName(folder.prefix() + name, 0);
        if (handle == INVALID_HANDLE_VALUE) return NameHolds::kNotReport;
        NameHolds holds = LookAtOpenFile(handle, identity);
        if (holds == NameHolds::kReport) holds = NameHolds::kNotReport;  // nothing was read
        CloseHandle(handle);
        return holds;
    }
    const NameHolds holds = LookAtOpenFile(handle, identity);
    (void)held;
    CloseHandle(handle);
    return holds;
}

bool IdentifyName(const Folder& folder, const std::string& name, FileIdentity* identity) {
    HANDLE handle = OpenName(folder.prefix() + name, 0);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = IdentifyHandle(handle, identity);
    CloseHandle(handle);
    return known;
}

int PutInPlaceIfFree(const Folder& folder, TemporaryFile& file, const std::string& name) {
    const std::string from = folder.prefix() + file.name;
    const std::string to = folder.prefix() + name;
    if (MoveName(from, to, 0)) return 0;
    const DWORD failure = GetLastError();
    if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) return EEXIST;
    RemoveTemporaryFile(folder, file);
    return ErrnoOfSystemError(failure);
}

// Windows cannot exchange two names: the report is renamed over the name, which was looked at
// just before.
Replacement ReplaceReport(const Folder& folder, TemporaryFile& file, const std::string& name,
                          const FileIdentity& /*lookedAt*/) {
    Replacement replacement;
    replacement.error = RenameOver(folder, file, name);
    return replacement;
}

void RemoveTemporaryFile(const Folder& folder, TemporaryFile& file) {
    DeleteFileA((folder.prefix() + file.name).c_str());
}

#else

namespace {

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

int RenameOver(const Folder& folder, TemporaryFile& file, const std::string& name) {
    if (renameat(folder.descriptor(), file.name.c_str(), folder.descriptor(), name.c_str()) == 0) {
        ForgetTemporaryFile(file.slot);
        file.slot = -1;
        return 0;
    }
    const int error = errno;
    RemoveTemporaryFile(folder, file);
    return error;
}

}  // namespace

int CreateTemporaryFile(const Folder& folder, bool /*text*/, TemporaryFile* file, int* error) {
    const int at = folder.descriptor();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(static_cast<unsigned long>(getpid()));
        const int slot = TrackTemporaryFile(at, name.c_str());
        if (slot < 0) {
            *error = EMFILE;
            return -1;
        }
        const int fd = openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0666);
        CreatedTemporaryFile(slot);
        if (fd < 0) {
            const int failure = errno;
            ForgetTemporaryFile(slot);
            if (failure == EEXIST) continue;  // left by a process of the same id, killed
            *error = failure;
            return -1;
        }
        struct stat status;
        if (fstat(fd, &status) == 0) file->identity = IdentityOf(status);
        file->name = name;
        file->slot = slot;
        return fd;
    }
    *error = EEXIST;
    return -1;
}

NameHolds LookAtOpenFile(qbs_descriptor file, FileIdentity* identity) {
    struct stat status;
    if (fstat(file, &status) != 0) return NameHolds::kNotReport;
    *identity = IdentityOf(status);
    if (!S_ISREG(status.st_mode)) return NameHolds::kNotRegular;
    if (static_cast<uint64_t>(status.st_size) > LongestReport()) return NameHolds::kNotReport;
    std::string bytes(ReadRoom(static_cast<uint64_t>(status.st_size)), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = pread(file, &bytes[got], bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return IsWholeReport(std::string_view(bytes.data(), got)) ? NameHolds::kReport
                                                              : NameHolds::kNotReport;
}

NameHolds LookAtName(const Folder& folder, const std::string& name, FileIdentity* identity,
                     HeldFile* held) {
    // A look that opens nothing comes first, so that a FIFO or a device at the name is never
    // opened; what it found decides nothing more.
    struct stat status;
    if (fstatat(folder.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return NameHolds::kNothing;
    }
    *identity = IdentityOf(status);
    if (S_ISLNK(status.st_mode)) return NameHolds::kLink;
    if (!S_ISREG(status.st_mode)) return NameHolds::kNotRegular;
    // O_NONBLOCK and O_NOFOLLOW: whatever was swapped in since, it must not stall the run or lead
    // elsewhere, and what was opened is what is judged.
    const int fd = openat(folder.descriptor(), name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int failure = errno;
        if (failure == ENOENT) return NameHolds::kNothing;
        if (failure != ELOOP) return NameHolds::kNotReport;
        if (fstatat(folder.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            *identity = IdentityOf(status);
        }
        return NameHolds::kLink;
    }
    const NameHolds holds = LookAtOpenFile(fd, identity);
    if (holds == NameHolds::kReport && held != nullptr) held->Hold(fd);
    else close(fd);
    return holds;
}

bool IdentifyName(const Folder& folder, const std::string& name, FileIdentity* identity) {
    struct stat status;
    if (fstatat(folder.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    *identity = IdentityOf(status);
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

Replacement ReplaceReport(const Folder& folder, TemporaryFile& file, const std::string& name,
                          const FileIdentity& lookedAt) {
    Replacement replacement;
#if defined(RENAME_EXCHANGE)
    const int at = folder.descriptor();
    const char* temporary = file.name.c_str();
    ExchangeWindow window(file.slot);
    const auto gone = [&] {
        window.Forget();
        file.slot = -1;
    };
    if (renameat2(at, temporary, at, name.c_str(), RENAME_EXCHANGE) != 0) {
        const int failure = errno;
        if (failure == EINVAL || failure == ENOSYS) {
            // A file system that cannot exchange: the rename is the best it offers.
            replacement.error = RenameOver(folder, file, name);
            gone();
            return replacement;
        }
        if (failure == ENOENT && renameat2(at, temporary, at, name.c_str(), RENAME_NOREPLACE) == 0) {
            gone();  // the name was free by then
            return replacement;
        }
        unlinkat(at, temporary, 0);
        gone();
        replacement.error = failure == ENOENT ? EEXIST : failure;
        if (failure == ENOENT) replacement.found = NameHolds::kNotReport;
        return replacement;
    }
    // The report is at the name now, and what was there under the temporary name: the report
    // looked at, or one that another run put there since, may go.
    FileIdentity back;
    NameHolds found = NameHolds::kReport;
    if (!IdentifyName(folder, temporary, &back) || !(back == lookedAt)) {
        found = LookAtName(folder, temporary, &back);
    }
    if (found == NameHolds::kReport || found == NameHolds::kNothing) {
        if (found == NameHolds::kReport) unlinkat(at, temporary, 0);
        gone();
        return replacement;
    }
    // Anything else goes back to its name, and the report to the temporary name, to be removed
    // once it is seen to be the report.
    replacement.error = EEXIST;
    replacement.found = found;
    FileIdentity ours;
    if (renameat2(at, temporary, at, name.c_str(), RENAME_EXCHANGE) == 0 &&
        IdentifyName(folder, temporary, &ours) && ours == file.identity) {
        unlinkat(at, temporary, 0);
    } else {
        // Changed again in between: what the temporary name holds may be anyone's, and stays.
        replacement.keptAs = file.name;
    }
    gone();
    return replacement;
#else
    (void)lookedAt;
    replacement.error = RenameOver(folder, file, name);
    return replacement;
#endif
}

void RemoveTemporaryFile(const Folder& folder, TemporaryFile& file) {
    unlinkat(folder.descriptor(), file.name.c_str(), 0);
    ForgetTemporaryFile(file.slot);
    file.slot = -1;
}

#endif

}  // namespace bmpreport

#include "FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bitmap/BitmapHeaders.h"

#if defined(_WIN32)
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

bool IsGuarded(const FileIdentity& identity, const std::string& bitmapPath,
               const ReplaceGuard& guard) {
    FileIdentity bitmap;
    if (qbs::IdentifyFile(bitmapPath.c_str(), &bitmap) && bitmap == identity) return true;
    return std::find(guard.inputs.begin(), guard.inputs.end(), identity) != guard.inputs.end();
}

bool StartsWithBitmapMagic(const unsigned char* head, std::size_t got) {
    return got == 2 && (head[0] | head[1] << 8) == qbs::kBitmapMagic;
}

}  // namespace

bool IsPathSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

std::string ErrorText(int error) {
    if (error == kIsInput) return "is an input of this run, not replaced";
    return std::strerror(error);
}

#if defined(_WIN32)

namespace {

PathKind KindOfAttributes(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kFolder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::kOther;
    return PathKind::kRegular;
}

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        case ERROR_DIRECTORY: return ENOTDIR;
        default: return EIO;
    }
}

}  // namespace

PathKind KindOf(const std::string& path) {
    // Through links: the attributes of what the handle opens.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return PathKind::kMissing;
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL ok = GetFileInformationByHandle(handle, &information);
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (ok == 0) return type == FILE_TYPE_DISK ? PathKind::kMissing : PathKind::kOther;
    return KindOfAttributes(information.dwFileAttributes);
}

bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries, int* error) {
    entries.clear();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileExA((path + "\\*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        *error = ErrnoOf(GetLastError());
        return false;
    }
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        FolderEntry entry{name, KindOfAttributes(found.dwFileAttributes), false};
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            entry.link = true;
            entry.kind = KindOf(path + "\\" + name);
        }
        entries.push_back(std::move(entry));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

bool MakeFolders(const std::string& path, int* error) {
    if (path.empty() || KindOf(path) == PathKind::kFolder) return true;
    std::size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos && cut > 0 && !(cut == 2 && path[1] == ':')) {
        if (!MakeFolders(path.substr(0, cut), error)) return false;
    }
    if (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    *error = ErrnoOf(GetLastError());
    return false;
}

FileTime CurrentFileTime() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return static_cast<FileTime>((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
}

bool WrittenSince(const std::string& path, FileTime time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    const FILETIME& written = data.ftLastWriteTime;
    return static_cast<FileTime>((uint64_t{written.dwHighDateTime} << 32) |
                                 written.dwLowDateTime) >= time;
}

int WriteReportFile(const std::string& path, const char* data, std::size_t size, bool text,
                    const std::string& bitmapPath, const ReplaceGuard& guard) {
    const int mode = text ? _O_TEXT : _O_BINARY;
    int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | mode | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno == EEXIST) {
        FileIdentity identity;
        if (qbs::IdentifyFile(path.c_str(), &identity) && IsGuarded(identity, bitmapPath, guard)) {
            return kIsInput;
        }
        fd = _open(path.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
        if (fd < 0) return errno;
        unsigned char head[2];
        if (StartsWithBitmapMagic(head, static_cast<std::size_t>(_read(fd, head, 2)))) {
            _close(fd);
            return kIsInput;
        }
        if (_chsize_s(fd, 0) != 0 || _lseeki64(fd, 0, SEEK_SET) != 0 || _setmode(fd, mode) < 0) {
            const int failure = errno;
            _close(fd);
            return failure;
        }
    }
    if (fd < 0) return errno;
    std::size_t done = 0;
    while (done < size) {
        const int chunk = static_cast<int>(std::min<std::size_t>(size - done, 1 << 30));
        const int wrote = _write(fd, data + done, static_cast<unsigned>(chunk));
        if (wrote <= 0) {
            const int failure = wrote < 0 ? errno : ENOSPC;
            _close(fd);
            return failure;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return _close(fd) == 0 ? 0 : errno;
}

#else

namespace {

PathKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return PathKind::kRegular;
    if (S_ISDIR(mode)) return PathKind::kFolder;
    return PathKind::kOther;
}

}  // namespace

PathKind KindOf(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return PathKind::kMissing;
    return KindOfMode(status.st_mode);
}

bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries, int* error) {
    entries.clear();
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = folder >= 0 ? fdopendir(folder) : nullptr;
    if (listing == nullptr) {
        *error = errno;
        if (folder >= 0) close(folder);
        return false;
    }
    errno = 0;
    while (const dirent* found = readdir(listing)) {
        const char* name = found->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        FolderEntry entry{name, PathKind::kOther, false};
        unsigned char type = found->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems do not say; ask without following a link.
            struct stat status;
            if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISLNK(status.st_mode) ? DT_LNK : S_ISDIR(status.st_mode) ? DT_DIR
                 : S_ISREG(status.st_mode) ? DT_REG : DT_FIFO;
        }
        if (type == DT_REG) {
            entry.kind = PathKind::kRegular;
        } else if (type == DT_DIR) {
            entry.kind = PathKind::kFolder;
        } else if (type == DT_LNK) {
            entry.link = true;
            struct stat status;
            entry.kind = fstatat(folder, name, &status, 0) == 0 ? KindOfMode(status.st_mode)
                                                               : PathKind::kMissing;
        }
        entries.push_back(std::move(entry));
        errno = 0;
    }
    const int failure = errno;
    closedir(listing);
    if (failure != 0) {
        *error = failure;
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

bool MakeFolders(const std::string& path, int* error) {
    if (path.empty() || mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT) {
        *error = errno;
        return false;
    }
    const std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos || cut == 0) {
        *error = ENOENT;
        return false;
    }
    if (!MakeFolders(path.substr(0, cut), error)) return false;
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
    *error = errno;
    return false;
}

FileTime CurrentFileTime() {
    // The coarse clock is the one the kernel stamps files with: a file written after this call
    // never carries an earlier time, as it could against the precise clock.
    timespec now;
#if defined(CLOCK_REALTIME_COARSE)
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    clock_gettime(CLOCK_REALTIME, &now);
#endif
    return static_cast<FileTime>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool WrittenSince(const std::string& path, FileTime time) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return false;
    return static_cast<FileTime>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec >=
           time;
}

int WriteReportFile(const std::string& path, const char* data, std::size_t size, bool /*text*/,
                    const std::string& bitmapPath, const ReplaceGuard& guard) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        // A report of an earlier run, unless it is something this run must not touch. O_NONBLOCK:
        // a FIFO in its place must not stall the run.
        fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat status;
        unsigned char head[2];
        if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            close(fd);
            return EEXIST;
        }
        const FileIdentity identity{static_cast<uint64_t>(status.st_dev),
                                    static_cast<uint64_t>(status.st_ino)};
        if (IsGuarded(identity, bitmapPath, guard) ||
            StartsWithBitmapMagic(head, static_cast<std::size_t>(pread(fd, head, 2, 0)))) {
            close(fd);
            return kIsInput;
        }
        if (ftruncate(fd, 0) != 0) {
            const int failure = errno;
            close(fd);
            return failure;
        }
    }
    if (fd < 0) return errno;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            const int failure = wrote < 0 ? errno : ENOSPC;
            close(fd);
            return failure;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return close(fd) == 0 ? 0 : errno;
}

#endif

}  // namespace bmpreport

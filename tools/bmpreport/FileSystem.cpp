/*
 * Classifies paths, creates folder chains and joins path parts, with a Windows and a POSIX version
 * chosen at compile time. KindOf queries the system and leaves the verdict to KindOfAttributes or
 * KindOfMode. MakeFolders recurses on the parent path and hands back an errno-style code, which
 * ErrorText can word on either system. Nothing is kept between calls.
 */
#include "FileSystem.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace bmpreport {
bool IsPathSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || IsPathSeparator(folder.back())) return folder + name;
    return folder + kPathSeparator + name;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

#if defined(_WIN32)

PathKind KindOfAttributes(unsigned long attributes) {
    // The invalid value has every bit set, so tested any later it would pass for a folder.
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kFolder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::kOther;
    return PathKind::kRegular;
}

int ErrnoOfSystemError(unsigned long error) {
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

PathKind KindOf(const std::string& path) {
    // Through links: the attributes of what the handle opens.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return PathKind::kMissing;
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL ok = GetFileInformationByHandle(handle, &information);
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    // A handle that gives no file information but is not on disk, such as a pipe, still leads
    // somewhere: kOther, not kMissing.
    if (ok == 0) return type == FILE_TYPE_DISK ? PathKind::kMissing : PathKind::kOther;
    return KindOfAttributes(information.dwFileAttributes);
}

bool MakeFolders(const std::string& path, int* error) {
    if (path.empty() || KindOf(path) == PathKind::kFolder) return true;
    std::size_t cut = path.find_last_of("/\\");
    // Parents come first, except a root or a drive: in "C:\x" the cut is 2, and "C:" is no folder
    // to create.
    if (cut != std::string::npos && cut > 0 && !(cut == 2 && path[1] == ':')) {
        if (!MakeFolders(path.substr(0, cut), error)) return false;
    }
    if (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    *error = ErrnoOfSystemError(GetLastError());
    return false;
}

#else

PathKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return PathKind::kRegular;
    if (S_ISDIR(mode)) return PathKind::kFolder;
    return PathKind::kOther;
}

PathKind KindOf(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return PathKind::kMissing;
    return KindOfMode(status.st_mode);
}

bool MakeFolders(const std::string& path, int* error) {
    // The whole path is tried first, and only ENOENT leads to the parents. With just "a" present,
    // "a/b/c" fails, the inner call makes "a/b", and the second mkdir makes "a/b/c".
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
    // EEXIST is success again: another process may have been quicker, or the path was "a/b/" and
    // the inner call made "a/b".
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
    *error = errno;
    return false;
}

#endif

}  // namespace bmpreport

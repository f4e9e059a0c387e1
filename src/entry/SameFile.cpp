#include "entry/SameFile.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace qbs {

#if defined(_WIN32)

namespace {

bool FileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* identity) {
    // Opened for no access, so even a file that is locked or unreadable can be identified.
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const BOOL ok = GetFileInformationByHandle(handle, identity);
    CloseHandle(handle);
    return ok != 0;
}

}  // namespace

bool IsSameFile(const char* first, const char* second) {
    if (first == nullptr || second == nullptr) return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    if (!FileIdentity(first, &a) || !FileIdentity(second, &b)) return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

#else

bool IsSameFile(const char* first, const char* second) {
    if (first == nullptr || second == nullptr) return false;
    // The second path (a report about to be created) often does not exist yet: looking at it
    // first usually spares the other call.
    struct stat a, b;
    if (stat(second, &b) != 0 || stat(first, &a) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

#endif

}  // namespace qbs

#include "entry/SameFile.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace qbs {

#if defined(_WIN32)

bool IdentifyFile(const char* path, FileIdentity* identity) {
    // Opened for no access, so even a file that is locked or unreadable can be identified.
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL ok = GetFileInformationByHandle(handle, &information);
    CloseHandle(handle);
    if (ok == 0) return false;
    identity->device = information.dwVolumeSerialNumber;
    identity->file = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return true;
}

#else

bool IdentifyFile(const char* path, FileIdentity* identity) {
    struct stat status;
    if (stat(path, &status) != 0) return false;
    identity->device = static_cast<uint64_t>(status.st_dev);
    identity->file = static_cast<uint64_t>(status.st_ino);
    return true;
}

#endif

bool IsSameFile(const char* first, const char* second) {
    if (first == nullptr || second == nullptr) return false;
    // The second path (a report about to be created) often does not exist yet: looking at it
    // first usually spares the other call.
    FileIdentity a, b;
    if (!IdentifyFile(second, &b) || !IdentifyFile(first, &a)) return false;
    return a == b;
}

}  // namespace qbs

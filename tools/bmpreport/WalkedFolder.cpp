/*
 * Lists folders and opens the subfolders and bitmaps in them, with one set of functions written
 * twice: for Windows and for POSIX systems. OpenFolderToWalk gives the first Folder; that one
 * serves as parent for OpenSubfolder and as the folder that ListFolder, IdentifyEntry and
 * OpenBitmapIn work in, with the names a listing gave. The Windows half builds paths from the
 * folder's prefix and relies on held handles to keep them valid, while the POSIX half passes the
 * folder's descriptor to openat and fstatat. Failures are turned into a null or false result, and
 * apart from IdentifyEntry the functions also set *error.
 */
#include "WalkedFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

// Plain byte order, so upper case sorts before lower case: "B.bmp" (0x42) comes before "a.bmp"
// (0x61).
void SortByName(std::vector<FolderEntry>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
}

}  // namespace

#if defined(_WIN32)

namespace {

// Shared for reading and writing but not for deleting: while the handle is open, no one renames
// the folder or replaces it by a junction.
HANDLE HoldFolder(const std::string& path, bool follow, FileIdentity* identity, int* error) {
    // CreateFile opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Without follow, a link is
    // opened as itself, so that the attributes read below are its own and not its target's.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = ErrnoOfSystemError(GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information;
    // The reparse test has to precede the folder test: a junction carries both attributes and
    // would otherwise pass as a plain folder.
    if (!GetFileInformationByHandle(handle, &information)) {
        *error = ErrnoOfSystemError(GetLastError());
    } else if (!follow && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        *error = ELOOP;
    } else if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = ENOTDIR;
    } else {
        identity->device = information.dwVolumeSerialNumber;
        // The two 32-bit halves make one 64-bit number: high 1 and low 2 give 0x100000002. The
        // widening comes before the shift, as shifting a 32-bit value by 32 is undefined.
        identity->file = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
        return handle;
    }
    // Reached only with *error already set; the successful branch has returned the handle still
    // open.
    CloseHandle(handle);
    return nullptr;
}

}  // namespace

FolderHandle OpenFolderToWalk(const std::string& path, int* error) {
    FileIdentity identity;
    HANDLE held = HoldFolder(path, true, &identity, error);
    if (held == nullptr) return nullptr;
    return std::make_shared<Folder>(JoinPath(path, ""), held, nullptr, identity);
}

FolderHandle OpenSubfolder(const FolderHandle& parent, const std::string& name, bool follow,
                           int* error) {
    const std::string path = parent->prefix() + name;
    FileIdentity identity;
    HANDLE held = HoldFolder(path, follow, &identity, error);
    if (held == nullptr) return nullptr;
    // The prefix ends in a separator because the other functions append a name or "*" to it
    // directly.
    return std::make_shared<Folder>(path + "\\", held, parent, identity);
}

bool ListFolder(const Folder& folder, std::vector<FolderEntry>& entries, int* error) {
    entries.clear();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileExA((folder.prefix() + "*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        *error = ErrnoOfSystemError(GetLastError());
        return false;
    }
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        FolderEntry entry{name, KindOfAttributes(found.dwFileAttributes), false};
        // The attributes found are those of the link itself, so the kind of its target is asked
        // for by path.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            entry.link = true;
            entry.kind = KindOf(folder.prefix() + name);
        }
        entries.push_back(std::move(entry));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    SortByName(entries);
    return true;
}

bool IdentifyEntry(const Folder& folder, const std::string& name, FileIdentity* identity) {
    return qbs::IdentifyFile((folder.prefix() + name).c_str(), identity);
}

bool OpenBitmapIn(const Folder& folder, const std::string& name, bool follow,
                  qbs_descriptor* file, int* error) {
    HANDLE handle = CreateFileA((folder.prefix() + name).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = ErrnoOfSystemError(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    // Without follow, a link opens successfully as itself, so it has to be refused here by its
    // attributes.
    if (!follow && GetFileInformationByHandle(handle, &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(handle);
        *error = QBS_NOT_A_REGULAR_FILE;
        return false;
    }
    *file = handle;
    return true;
}

#else

namespace {

// Enough to list the folder and to open what is in it.
constexpr int kWalkedFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

FolderHandle OpenFolderToWalk(const std::string& path, int* error) {
    const int fd = open(path.c_str(), kWalkedFolder);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    return std::make_shared<Folder>(fd);
}

FolderHandle OpenSubfolder(const FolderHandle& parent, const std::string& name, bool follow,
                           int* error) {
    // O_NOFOLLOW covers only the last part of a path, so name must be a single entry name, as
    // ListFolder gives it.
    const int fd = openat(parent->descriptor(), name.c_str(), kWalkedFolder | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    return std::make_shared<Folder>(fd);
}

bool ListFolder(const Folder& folder, std::vector<FolderEntry>& entries, int* error) {
    entries.clear();
    // A descriptor of its own for the listing, which closes it: "." is no link.
    const int listed = openat(folder.descriptor(), ".", kWalkedFolder);
    // Opening "." anew also gives the listing a read position of its own, which a duplicated
    // descriptor would share with the folder's.
    DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
    // Either call may have failed, and errno is read before close can change it. A failed
    // fdopendir leaves the descriptor to be closed here.
    if (listing == nullptr) {
        *error = errno;
        if (listed >= 0) close(listed);
        return false;
    }
    const int at = folder.descriptor();
    // readdir returns null both at the end and on an error; only an errno that was zero beforehand
    // tells them apart.
    errno = 0;
    while (const dirent* found = readdir(listing)) {
        const char* name = found->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        FolderEntry entry{name, PathKind::kOther, false};
        unsigned char type = found->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems do not say; ask without following a link.
            struct stat status;
            if (fstatat(at, name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // DT_FIFO stands here for whatever is no link, folder or regular file; the tests below
            // leave such an entry kOther.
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
            // Flag 0 follows the link, so a link to a folder is listed as kFolder with link set.
            entry.kind = fstatat(at, name, &status, 0) == 0 ? KindOfMode(status.st_mode)
                                                           : PathKind::kMissing;
        }
        entries.push_back(std::move(entry));
        // A broken link leaves ENOENT behind from fstatat; were it the last entry, the finished
        // listing would be taken for a failed one.
        errno = 0;
    }
    // Kept before closedir, which may change errno. On failure, entries holds what was read so
    // far, unsorted.
    const int failure = errno;
    closedir(listing);
    if (failure != 0) {
        *error = failure;
        return false;
    }
    SortByName(entries);
    return true;
}

bool IdentifyEntry(const Folder& folder, const std::string& name, FileIdentity* identity) {
    struct stat status;
    // Links are followed, so a link and its target give the same pair. The device belongs to it
    // because inode numbers are unique only within one file system.
    if (fstatat(folder.descriptor(), name.c_str(), &status, 0) != 0) return false;
    *identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return true;
}

bool OpenBitmapIn(const Folder& folder, const std::string& name, bool follow,
                  qbs_descriptor* file, int* error) {
    // O_NOCTTY: nor may a terminal swapped in become the process's own.
    const int fd = openat(folder.descriptor(), name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        // ELOOP is what O_NOFOLLOW gives for a link: it leads elsewhere, so it is no bitmap here.
        *error = errno == ELOOP && !follow ? QBS_NOT_A_REGULAR_FILE : errno;
        return false;
    }
    *file = fd;
    // Success says only that something was opened: a FIFO or a folder gives a descriptor too, so
    // its type is still to be checked by the caller, who also has to close it.
    return true;
}

#endif

}  // namespace bmpreport

/*
 * Turns folder paths into shared handles that report files are then named against, creating
 * missing folders on the way. The starting folder is opened with links followed, while the parts
 * below it are split from a relative path and entered one at a time, each refused if it is a link.
 * On POSIX each step opens the next part relative to the descriptor of the one before; on Windows
 * a checked path prefix grows instead. A small cache in front of that walk reuses folders entered
 * recently.
 */
#include "ReportFolder.h"

#include <cerrno>
#include <vector>

#include "FileSystem.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

constexpr char kLinkNotFollowed[] = "is a symbolic link, not followed";

// Empty parts are dropped: "a//b/" gives "a" and "b", and "/a" gives just "a", so a leading
// separator cannot restart the path at the root. "." and ".." are kept for EnterBelow to refuse.
std::vector<std::string> SplitParts(const std::string& relative) {
    std::vector<std::string> parts(1);
    for (const char c : relative) {
        if (IsPathSeparator(c)) {
            if (!parts.back().empty()) parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    // The list starts with one empty part and a trailing separator adds another; without this, an
    // empty path would yield a part with no name.
    if (parts.back().empty()) parts.pop_back();
    return parts;
}

#if defined(_WIN32)

// On Windows the checks go part by part on paths: a reparse point (a symbolic link or a junction)
// where a folder should be is never entered.
bool EnterPart(std::string& prefix, const std::string& part, std::string* reason) {
    const std::string path = prefix + part;
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Losing a race to create the folder is no failure: the attributes are read again below,
        // and they decide whether what is there may be entered.
        if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            *reason = ErrorText(ErrnoOfSystemError(GetLastError()));
            return false;
        }
        attributes = GetFileAttributesA(path.c_str());
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *reason = ErrorText(ErrnoOfSystemError(GetLastError()));
        return false;
    }
    // Tested before the directory bit, because a junction or a link to a folder carries both.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        *reason = kLinkNotFollowed;
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *reason = ErrorText(ENOTDIR);
        return false;
    }
    prefix = path + "\\";
    return true;
}

#else

#if defined(O_PATH)
// Enough to name files relative to the folder, and it needs no read permission on it.
constexpr int kFolderAccess = O_PATH;
#else
// Without O_PATH the folder is opened for reading, so one that may be searched but not read is
// refused.
constexpr int kFolderAccess = O_RDONLY;
#endif

// The part below parent, created when missing; -1 with the reason.
int EnterPart(int parent, const std::string& part, std::string* reason) {
    // Two rounds at most: a part still missing after it was created is reported, not tried
    // forever.
    for (int attempt = 0;; ++attempt) {
        const int folder =
            openat(parent, part.c_str(), kFolderAccess | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0) return folder;
        // Saved now, since the fstatat below may overwrite errno.
        const int failure = errno;
        if (failure == ENOENT && attempt == 0) {
            if (mkdirat(parent, part.c_str(), 0777) == 0 || errno == EEXIST) continue;
            *reason = ErrorText(errno);
            return -1;
        }
        struct stat status;
        // The open has already refused the part; this look only words the reason, as the errno for
        // a link differs between systems and can be a plain ENOTDIR.
        const bool link = fstatat(parent, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(status.st_mode);
        *reason = link ? kLinkNotFollowed : ErrorText(failure);
        return -1;
    }
}

#endif

}  // namespace

#if defined(_WIN32)

Folder::Folder(std::string prefix) : prefix_(std::move(prefix)) {
    if (!qbs::IdentifyFile(prefix_.empty() ? "." : prefix_.c_str(), &identity_)) identity_ = {};
}

Folder::Folder(std::string prefix, void* held, FolderHandle parent, const FileIdentity& identity)
    : prefix_(std::move(prefix)), held_(held), parent_(std::move(parent)), identity_(identity) {}

Folder::~Folder() {
    if (held_ != nullptr) CloseHandle(held_);
}

FolderHandle OpenNamedFolder(const std::string& path, FolderProblem* problem) {
    int error = 0;
    if (KindOf(path) == PathKind::kMissing && !MakeFolders(path, &error)) {
        *problem = {path, ErrorText(error)};
        return nullptr;
    }
    if (KindOf(path) != PathKind::kFolder) {
        *problem = {path, ErrorText(ENOTDIR)};
        return nullptr;
    }
    return std::make_shared<Folder>(JoinPath(path, ""));
}

FolderHandle OpenFolderOf(const std::string& path, std::string* leaf) {
    std::size_t cut = path.find_last_of("/\\");
    // With no separator, "C:name" is split after the colon into the prefix "C:" and the leaf
    // "name", which keeps it relative to that drive's current folder.
    if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;  // "C:name"
    const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    *leaf = path.substr(start);
    return std::make_shared<Folder>(path.substr(0, start));
}

FolderHandle EnterBelow(const FolderHandle& top, const std::string& topPath,
                        const std::string& relative, FolderProblem* problem) {
    std::string prefix = top->prefix();
    std::string shown = topPath;
    for (const std::string& part : SplitParts(relative)) {
        shown = JoinPath(shown, part);
        // ".." would climb out of top, so the walk ends here; folders created for earlier parts
        // stay.
        if (part == "." || part == "..") {
            *problem = {shown, ErrorText(EINVAL)};
            return nullptr;
        }
        if (!EnterPart(prefix, part, &problem->reason)) {
            problem->path = shown;
            return nullptr;
        }
    }
    return std::make_shared<Folder>(prefix);
}

#else

// Takes ownership of the descriptor, which the destructor closes.
Folder::Folder(int descriptor) : descriptor_(descriptor) {
    struct stat status;
    if (fstat(descriptor_, &status) == 0) {
        identity_ = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    }
}

Folder::~Folder() {
    if (descriptor_ >= 0) close(descriptor_);
}

FolderHandle OpenNamedFolder(const std::string& path, FolderProblem* problem) {
    int folder = open(path.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC);
    int error = errno;
    // Only a missing folder is created; any other failure is reported as it came.
    if (folder < 0 && error == ENOENT && MakeFolders(path, &error)) {
        folder = open(path.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC);
        error = errno;
    }
    if (folder < 0) {
        *problem = {path, ErrorText(error)};
        return nullptr;
    }
    return std::make_shared<Folder>(folder);
}

FolderHandle OpenFolderOf(const std::string& path, std::string* leaf) {
    const std::size_t cut = path.find_last_of('/');
    // "out/a.bmp" opens "out", "a.bmp" opens ".", and "/a.bmp" opens "/", where a plain cut would
    // leave an empty path that cannot be opened.
    const std::string folderPath = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    *leaf = cut == std::string::npos ? path : path.substr(cut + 1);
    const int folder = open(folderPath.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return nullptr;
    return std::make_shared<Folder>(folder);
}

FolderHandle EnterBelow(const FolderHandle& top, const std::string& topPath,
                        const std::string& relative, FolderProblem* problem) {
    FolderHandle current = top;
    std::string shown = topPath;
    for (const std::string& part : SplitParts(relative)) {
        shown = JoinPath(shown, part);
        if (part == "." || part == "..") {
            *problem = {shown, ErrorText(EINVAL)};
            return nullptr;
        }
        const int folder = EnterPart(current->descriptor(), part, &problem->reason);
        if (folder < 0) {
            problem->path = shown;
            return nullptr;
        }
        // Letting go of the previous folder closes it unless someone else holds it; the new
        // descriptor does not depend on it.
        current = std::make_shared<Folder>(folder);
    }
    return current;
}

#endif

// Matches on the spelling, so "a/b" and "a//b" take two entries. Failures are not remembered and
// are tried again on the next call.
FolderHandle FolderCache::Enter(const std::string& relative, FolderProblem* problem) {
    if (relative.empty()) return top_;
    for (int i = 0; i < kEntries; ++i) {
        if (folder_[i] && relative_[i] == relative) return folder_[i];
    }
    FolderHandle folder = EnterBelow(top_, topPath_, relative, problem);
    if (!folder) return nullptr;
    relative_[next_] = relative;
    folder_[next_] = folder;
    // Entries are replaced in turn, whatever their use: the fifth folder takes the place of the
    // first. A replaced folder stays open while a caller still holds its handle.
    next_ = (next_ + 1) % kEntries;
    return folder;
}

}  // namespace bmpreport

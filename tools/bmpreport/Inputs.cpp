#include "Inputs.h"

#include <cerrno>
#include <unordered_set>
#include <vector>

#include "FileSystem.h"
#include "PathList.h"
#include "WalkedFolder.h"
#include "render/ShownName.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

void Report(const std::function<void(Input&&)>& take, std::string path, std::string reportName) {
    Input input;
    input.path = std::move(path);
    input.reportName = std::move(reportName);
    take(std::move(input));
}

void Problem(const std::function<void(Input&&)>& take, const std::string& path,
             const std::string& what) {
    Input input;
    input.isBitmap = false;
    input.problem = qbs::ShownName(path) + ": " + what;
    take(std::move(input));
}

// Depth first, each folder's entries in name order, each folder and bitmap opened by what the walk
// holds (WalkedFolder.h). A symbolic link found on the way is followed only when asked to:
// someone else may have filled the folder, and a link can lead anywhere. The folders on the way
// down are known by identity, so that a link back to one of them is seen as the cycle it is; with
// -L, so is every file and folder reached, and each is reported once, under the first path that
// reaches it. No path longer than the system's longest is made, so neither a report nor the
// folders held open grow without bound.
void WalkFolder(const std::string& root, bool followLinks,
                const std::function<void(Input&&)>& take) {
    struct Level {
        FolderHandle folder;
        std::string path;
        std::string reportName;
        std::vector<FolderEntry> entries;
        std::size_t next = 0;
    };
    std::vector<Level> levels;
    std::unordered_set<FileIdentity, FileIdentityHash> reached;
    const auto enter = [&](FolderHandle folder, int error, const std::string& path,
                           const std::string& reportName) {
        if (!folder) {
            Problem(take, path, error == ELOOP && !followLinks ? "is a symbolic link, not followed"
                                                              : ErrorText(error));
            return;
        }
        for (const Level& outer : levels) {
            if (outer.folder->identity() == folder->identity()) {
                Problem(take, path, "symbolic link cycle, not followed");
                return;
            }
        }
        if (followLinks && !reached.insert(folder->identity()).second) return;
        Level level;
        level.folder = std::move(folder);
        level.path = path;
        level.reportName = reportName;
        if (!ListFolder(*level.folder, level.entries, &error)) {
            Problem(take, path, ErrorText(error));
            return;
        }
        levels.push_back(std::move(level));
    };
    int error = 0;
    enter(OpenFolderToWalk(root, &error), error, root, FolderLabelOf(root));
    uint64_t found = 0;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            continue;
        }
        const FolderEntry& entry = level.entries[level.next++];
        if (entry.link && !followLinks) continue;
        const bool bitmap = entry.kind == PathKind::kRegular && HasBitmapExtension(entry.name);
        // FIFOs, devices and broken links in a folder are no bitmap files, whatever their name.
        if (entry.kind != PathKind::kFolder && !bitmap) continue;
        const std::string path = JoinPath(level.path, entry.name);
        if (path.size() > LongestPath()) {
            Problem(take, path, ErrorText(ENAMETOOLONG));
            continue;
        }
        const std::string reportName = JoinPath(level.reportName, entry.name);
        if (entry.kind == PathKind::kFolder) {
            const FolderHandle parent = level.folder;
            enter(OpenSubfolder(parent, entry.name, followLinks, &error), error, path, reportName);
            continue;  // levels may have grown: level and entry are gone
        }
        FileIdentity identity;
        if (followLinks && IdentifyEntry(*level.folder, entry.name, &identity) &&
            !reached.insert(identity).second) {
            continue;
        }
        ++found;
        Input input;
        input.path = path;
        input.reportName = reportName;
        input.folder = level.folder;
        input.name = entry.name;
        input.followLink = followLinks;
        take(std::move(input));
    }
    if (found == 0) Problem(take, root, "no bitmap found (*.bmp, *.dib, *.rle)");
}

void ProducePath(const Arguments& arguments, const std::string& path,
                 const std::function<void(Input&&)>& take) {
    if (KindOf(path) == PathKind::kFolder) {
        if (arguments.recursive) {
            WalkFolder(path, arguments.followLinks, take);
        } else {
            Problem(take, path, "Is a directory (use -r to walk it)");
        }
        return;
    }
    // Whatever else it is, it was named, so it is reported: a missing file gets its error line.
    Report(take, path, FileNameOf(path));
}

// The descriptor of a path list, or -1 with the error. A folder opens on some systems and fails
// only at the first read, with a message that says less than this one.
int OpenPathList(const std::string& path, int* error) {
    if (path == "-") {
#if defined(_WIN32)
        _setmode(0, _O_BINARY);
#endif
        return 0;
    }
    if (KindOf(path) == PathKind::kFolder) {
        *error = EISDIR;
        return -1;
    }
#if defined(_WIN32)
    const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd < 0) *error = errno;
    return fd;
}

void ProducePathList(const Arguments& arguments, const std::string& listPath,
                     const std::function<void(Input&&)>& take,
                     const std::function<void(bool)>& waits) {
    int error = 0;
    const int fd = OpenPathList(listPath, &error);
    if (fd < 0) {
        Problem(take, listPath, ErrorText(error));
        return;
    }
    PathList list(fd, arguments.nulSeparated ? '\0' : '\n', LongestPath(), waits);
    const auto where = [&] { return listPath + ":" + std::to_string(list.Number()); };
    std::string path;
    for (bool more = true; more;) {
        switch (list.Next(path, &error)) {
            case PathList::Record::kPath:
                ProducePath(arguments, path, take);
                break;
            case PathList::Record::kTooLong:
                Problem(take, where(), "longer than the longest path (" +
                                           std::to_string(LongestPath()) + " bytes), skipped");
                break;
            case PathList::Record::kHoldsNul:
                Problem(take, where(), "contains a NUL byte: is the list NUL-separated? use -0");
                break;
            case PathList::Record::kOnlyEmpty:
                Problem(take, where(), std::to_string(PathList::kLongestEmptyRun) +
                                           " empty records in a row: no path list, not read on");
                more = false;
                break;
            case PathList::Record::kReadError:
                Problem(take, listPath, ErrorText(error));
                more = false;
                break;
            case PathList::Record::kEnd:
                more = false;
                break;
        }
    }
#if defined(_WIN32)
    if (fd != 0) _close(fd);
#else
    if (fd != 0) close(fd);
#endif
}

}  // namespace

bool HasBitmapExtension(const std::string& name) {
    if (name.size() < 5) return false;  // a name of its own before the extension
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == ".bmp" || extension == ".dib" || extension == ".rle";
}

std::string FileNameOf(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && IsPathSeparator(path[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !IsPathSeparator(path[start - 1])) --start;
#if defined(_WIN32)
    if (start == 0 && end >= 2 && path[1] == ':') start = 2;  // "C:name"
#endif
    const std::string name = path.substr(start, end - start);
    // "." or ".." would lead out of the report folder.
    if (name.empty() || name == "." || name == "..") return "";
    return name;
}

std::string FolderLabelOf(const std::string& path) { return FileNameOf(path); }

void ProduceInputs(const Arguments& arguments, const std::function<void(Input&&)>& take,
                   const std::function<void(bool)>& waits) {
    for (const std::string& path : arguments.paths) {
        if (path == "-") {
            Input input;
            input.path = path;
            input.reportName = path;
            input.standardInput = true;
            take(std::move(input));
            continue;
        }
        ProducePath(arguments, path, take);
    }
    for (const std::string& list : arguments.pathLists) ProducePathList(arguments, list, take, waits);
}

}  // namespace bmpreport

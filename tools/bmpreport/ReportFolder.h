// The report folder of -o and the folders mirrored below it, held open so that nothing below it is
// reached through a link: a link swapped in for a folder never leads a report outside.
#ifndef BMPREPORT_REPORT_FOLDER_H
#define BMPREPORT_REPORT_FOLDER_H

#include <memory>
#include <string>

#include "FileSystem.h"

namespace bmpreport {

class Folder;
using FolderHandle = std::shared_ptr<const Folder>;

// An open folder: a descriptor on POSIX; on Windows its path, ending in a separator (empty for
// the current folder), each part of it checked to be no reparse point. A folder of a walk holds a
// handle on Windows too, which keeps anyone from renaming or replacing it, and its parent, so that
// the path stays the one checked while anything in the folder is in flight.
class Folder {
public:
#if defined(_WIN32)
    explicit Folder(std::string prefix);
    Folder(std::string prefix, void* held, FolderHandle parent, const FileIdentity& identity);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& prefix() const { return prefix_; }
    int descriptor() const { return -1; }
#else
    explicit Folder(int descriptor);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int descriptor() const { return descriptor_; }
#endif
    // Which folder it is, however its path is spelled.
    const FileIdentity& identity() const { return identity_; }

private:
#if defined(_WIN32)
    std::string prefix_;
    void* held_ = nullptr;
    FolderHandle parent_;
#else
    int descriptor_;
#endif
    FileIdentity identity_;
};

// Why a folder could not be opened or entered: the path shown and the reason.
struct FolderProblem {
    std::string path;
    std::string reason;
};

// The folder named by the user, created with its missing parents; links on the way are followed,
// as the user named it. Null when it is no folder or cannot be made.
FolderHandle OpenNamedFolder(const std::string& path, FolderProblem* problem);

// The folder that holds the file at path, followed as the user named it ("." when the path has
// no folder part); never created.
FolderHandle OpenFolderOf(const std::string& path, std::string* leaf);

// The folder at `relative` below top (shown as topPath), its parts separated as the command joins
// them, each one created if missing and entered without following a link. Null with the first
// part that fails and why: a link or a file where a folder should be is never entered.
FolderHandle EnterBelow(const FolderHandle& top, const std::string& topPath,
                        const std::string& relative, FolderProblem* problem);

// The last few folders entered, so that the reports of one folder open it once.
class FolderCache {
public:
    FolderCache(FolderHandle top, std::string topPath)
        : top_(std::move(top)), topPath_(std::move(topPath)) {}
    FolderHandle Enter(const std::string& relative, FolderProblem* problem);

    static constexpr int kEntries = 4;

private:
    FolderHandle top_;
    std::string topPath_;
    std::string relative_[kEntries];
    FolderHandle folder_[kEntries];
    int next_ = 0;
};

}  // namespace bmpreport

#endif

// The few file system operations the command needs, on POSIX and Windows. Paths are narrow: bytes
// on POSIX, the ANSI code page (UTF-8, by the program's manifest) on Windows.
#ifndef BMPREPORT_FILE_SYSTEM_H
#define BMPREPORT_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "entry/SameFile.h"

namespace bmpreport {

using qbs::FileIdentity;

enum class PathKind { kMissing, kRegular, kFolder, kOther };

// What the path leads to, following symbolic links.
PathKind KindOf(const std::string& path);

struct FolderEntry {
    std::string name;
    PathKind kind;  // of what the entry leads to; a broken link is kMissing
    bool link;      // the entry is a symbolic link (or another reparse point)
};

// The entries of a folder but "." and "..", sorted by name byte by byte, so that a walk goes the
// same way on every run. False with errno-style error on failure.
bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries, int* error);

// The folder path with every missing parent; false with the error of the first that fails.
bool MakeFolders(const std::string& path, int* error);

// The system's message for an errno-style error.
std::string ErrorText(int error);
#if defined(_WIN32)
// The errno-style error closest to a Windows error code.
int ErrnoOfSystemError(unsigned long error);
#endif

// The separator that joins the parts of a path the command builds.
#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif
bool IsPathSeparator(char c);
// The name below the folder; the name alone below an empty folder, which is the current one.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace bmpreport

#endif

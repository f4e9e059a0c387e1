// The few file system operations the command needs, on POSIX and Windows. Paths are narrow: bytes
// on POSIX, the ANSI code page (UTF-8, by the program's manifest) on Windows.
#ifndef BMPREPORT_FILE_SYSTEM_H
#define BMPREPORT_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/types.h>
#endif

#include "entry/SameFile.h"

namespace bmpreport {

using qbs::FileIdentity;

// For sets and maps of identities.
struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& identity) const {
        return static_cast<std::size_t>(identity.file * 0x9E3779B97F4A7C15u ^ identity.device);
    }
};

enum class PathKind { kMissing, kRegular, kFolder, kOther };

// What the path leads to, following symbolic links.
PathKind KindOf(const std::string& path);
// The kind that a file's attributes (Windows) or its mode (POSIX) tell.
#if defined(_WIN32)
PathKind KindOfAttributes(unsigned long attributes);
#else
PathKind KindOfMode(mode_t mode);
#endif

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

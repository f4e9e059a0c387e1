// Whether two paths name one file, so that creating a report can never truncate a bitmap.
#ifndef QBS_SAME_FILE_H
#define QBS_SAME_FILE_H

#include <cstdint>

namespace qbs {

// What tells one file from another: the device and inode (on Windows the volume serial number and
// file index), whatever path, hard link or symbolic link leads to it.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && file == other.file;
    }
};

// False when the path does not lead to a file that exists.
bool IdentifyFile(const char* path, FileIdentity* identity);

// True when both paths exist and resolve to the same file.
bool IsSameFile(const char* first, const char* second);

}  // namespace qbs

#endif

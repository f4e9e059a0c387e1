// Whether two paths name one file, so that creating the report can never truncate the bitmap.
#ifndef QBS_SAME_FILE_H
#define QBS_SAME_FILE_H

namespace qbs {

// True when both paths exist and resolve to the same file: the same device and inode, which also
// catches hard links, symbolic links and other spellings of one path.
bool IsSameFile(const char* first, const char* second);

}  // namespace qbs

#endif

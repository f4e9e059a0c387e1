// Conversion of the caller's UTF-16 paths into the system's narrow encoding.
#ifndef QBS_NARROW_PATH_H
#define QBS_NARROW_PATH_H

namespace qbs {

// Returns a heap string that the caller releases with std::free, or null for a null path or when
// memory runs out. The buffer is sized for the worst case, so no path is ever truncated: UTF-8 needs
// up to 3 bytes per UTF-16 unit. Outside Windows a lone U+DC80..U+DCFF stands for the file name byte
// 0x80..0xFF that it escapes and becomes that byte; any other unpaired surrogate becomes U+FFFD.
char* ConvertToNarrowPath(const char16_t* wide);

}  // namespace qbs

#endif

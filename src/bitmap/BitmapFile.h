// Opening and positioning the bitmap stream.
#ifndef QBS_BITMAP_FILE_H
#define QBS_BITMAP_FILE_H

#include <cstdint>
#include <cstdio>

namespace qbs {

// Opens the bitmap for reading in binary mode, as fopen(path, "rb") does; null if it does not open.
std::FILE* OpenBitmapFile(const char* path);

// Positions the stream at a byte offset from the start of the file. Every 32-bit offset is
// reachable, also where long is 32 bits. The result is deliberately not reported: a stream that
// cannot seek (a pipe) is read on from where it stands.
void SeekFromStart(std::FILE* stream, uint32_t offset);

// The length of an open regular file; false for anything else (a pipe, a device), whose length
// cannot be told before it is read.
bool RegularFileLength(std::FILE* stream, uint64_t* length);

}  // namespace qbs

#endif

// The bitmap stream: reading the bitmap by position, with the semantics of a C stream that the
// report relies on.
#ifndef QBS_BITMAP_FILE_H
#define QBS_BITMAP_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "bitmap/ByteSource.h"

namespace qbs {

// The error of an open that found something other than a regular file.
constexpr int kNotRegularFile = -1;

class BitmapStream {
public:
    BitmapStream() = default;
    ~BitmapStream() { Close(); }
    BitmapStream(const BitmapStream&) = delete;
    BitmapStream& operator=(const BitmapStream&) = delete;

    // Opens the bitmap for reading only, as fopen(path, "rb") does; false if it does not open.
    bool Open(const char* path);
    // Opens a file that must be a regular file, without ever waiting for it: a FIFO or a device
    // swapped in for a bitmap is refused, not read. False with the errno-style error of the open,
    // or kNotRegularFile, in *error.
    bool OpenRegularFile(const char* path, int* error);
    // Reads the process's standard input from where it stands, waiting for its bytes as a pipe
    // does; a standard input that is a regular file is read by position all the same.
    bool OpenStandardInput(int* error);
    // Reads a source that is no file (bytes in memory, a caller's stream), which must outlive the
    // reading; the stream does not own it.
    void OpenSource(ByteSource& source) { source_ = &source; }
#if defined(_WIN32)
    // Opens a UTF-16 path through the wide file API, so that every name opens, as Open does, or
    // as OpenRegularFile does when regularOnly is set.
    bool OpenWide(const wchar_t* path, bool regularOnly, int* error);
#endif
    void Close();

    // Reads up to count items of size bytes from the current position, as fread does, and returns
    // the number of whole items read. A short count means the end of the file (or an error).
    std::size_t Read(void* buffer, std::size_t size, std::size_t count);

    // Moves to a byte offset from the start of the file. Every 32-bit offset is reachable, also
    // where long is 32 bits. A stream that cannot seek (a pipe) is deliberately read on from where
    // it stands, without a word.
    void SeekFromStart(uint32_t offset);
    // The same for any offset of a file larger than 4 GiB (rows of pixel data read in reverse).
    void SeekTo(uint64_t offset);

    // The length of a regular file; false for anything else (a pipe, a device), whose length
    // cannot be told before it is read.
    bool RegularFileLength(uint64_t* length) const;

private:
    // What the source reads give; files have none.
    std::size_t ReadSource(void* buffer, std::size_t size, std::size_t count);

    ByteSource* source_ = nullptr;
#if defined(_WIN32)
    // Sets *error and closes the file when it is no regular file.
    bool KeepIfRegular(int* error);

    std::FILE* file_ = nullptr;
    char buffer_[64];
    // A seek on a pipe can drop what the stream had buffered: a pipe is read on instead.
    bool seekable_ = true;
#else
    int fd_ = -1;
    uint64_t position_ = 0;
    bool seekable_ = true;
    // The length the open's own check found, so that asking for it costs no second call.
    bool lengthKnown_ = false;
    uint64_t length_ = 0;
#endif
};

}  // namespace qbs

#endif

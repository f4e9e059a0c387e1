// The bitmap stream: reading the bitmap by position, with the semantics of a C stream that the
// report relies on. A stream that cannot seek (a pipe, a source without a length) is read forward
// once; its first bytes are kept, so that the deeper reading can read the headers, the palette
// and pixel data that starts inside them again, as it does in a file.
#ifndef QBS_BITMAP_FILE_H
#define QBS_BITMAP_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "bitmap/ByteSource.h"

namespace qbs {

// The error of an open that found something other than a regular file.
constexpr int kNotRegularFile = -1;

// A file as the system hands it out: a descriptor, or a HANDLE on Windows.
#if defined(_WIN32)
using NativeFile = void*;
#else
using NativeFile = int;
#endif

// The first bytes of a stream that cannot seek, kept to be read again. The report's own reads
// take at most 40,118 of them (headers, 16 palette entries and the pixel sample), so everything
// they passed is still there for the reads that come after.
constexpr uint32_t kKeptHeadBytes = 64 * 1024;

// The first bytes of a file read by position, taken with its first read from the start: the file
// header, any info header, masks and a palette of 256 entries, read again from memory. Each of the
// analysis's reads of them (the report's, the header as declared, the decoder's palette) would
// otherwise be a system call of its own, as dear as a small bitmap's whole pixel data.
constexpr std::size_t kFrontBytes = 2048;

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
    // Takes over a file the caller opened for reading, say relative to a folder it holds; the
    // stream closes it. It must be a regular file: anything else is closed and refused, with
    // kNotRegularFile in *error.
    bool Adopt(NativeFile file, int* error);
    // Reads a file the caller opened and keeps: the stream reads it by position and never closes
    // it. It must be a regular file, as for Adopt; an error of the look at it (say, a descriptor
    // that is not open) comes back errno-style.
    bool Borrow(NativeFile file, int* error);
    // Reads a source that is no file (bytes in memory, a caller's stream), which must outlive the
    // reading; the stream does not own it. One whose length is not known is read as a pipe.
    void OpenSource(ByteSource& source);
#if defined(_WIN32)
    // Opens a UTF-16 path through the wide file API, so that every name opens, as Open does, or
    // as OpenRegularFile does when regularOnly is set.
    bool OpenWide(const wchar_t* path, bool regularOnly, int* error);
#endif
    void Close();

    // Reads up to count items of size bytes from the current position, as fread does, and returns
    // the number of whole items read. A short count means the end of the file (or an error).
    std::size_t Read(void* buffer, std::size_t size, std::size_t count);

    // Moves to a byte offset from the start of the file, for the report's reads. Every 32-bit
    // offset is reachable, also where long is 32 bits. A stream that cannot seek (a pipe) is
    // deliberately read on from where it stands, without a word.
    void SeekFromStart(uint32_t offset);
    // Moves to any byte offset, for the reads that need the bytes there (the declared header, the
    // decoder). A stream that cannot seek reads an offset inside its kept head from the head
    // again, and reaches one ahead by reading on; false, and nothing moved, when the bytes at
    // offset have gone by.
    bool MoveTo(uint64_t offset);
    // A stream that cannot seek is read forward only.
    bool ForwardOnly() const { return !seekable_; }
    // The bytes taken from the file, pipe or source so far, each time they were read: what
    // reading costs.
    uint64_t BytesRead() const { return bytesRead_; }

    // The length of a regular file; false for anything else (a pipe, a device), whose length
    // cannot be told before it is read.
    bool RegularFileLength(uint64_t* length) const;

    // Whether ReadShared reads: a file that can seek, opened by path or from standard input, on a
    // system with positional reads (not on Windows, nor under emscripten, whose reads move the
    // stream); never a source.
    bool ReadsShared() const;
    // Reads up to length bytes at offset, with pread, and returns how many it read (fewer at the
    // file's end). It moves nothing and changes nothing of the stream, so several threads may
    // read at once: the decoder's bands do. Not counted in BytesRead.
    std::size_t ReadShared(void* buffer, std::size_t length, uint64_t offset) const;

private:
    // Reads up to wanted bytes of a stream that can seek, from its position.
    std::size_t ReadAtPosition(unsigned char* out, std::size_t wanted);
    // Reads up to wanted bytes where the source, file or pipe stands, waiting for a pipe's bytes.
    std::size_t ReadOn(unsigned char* out, std::size_t wanted);
    std::size_t ReadFileOrPipe(unsigned char* out, std::size_t wanted);
    // The forward-only reading, the same on both systems.
    void StartForward();
    bool MoveForwardTo(uint64_t offset);
    std::size_t Take(unsigned char* out, std::size_t wanted);
    std::size_t ReadForward(unsigned char* out, std::size_t wanted);
    void Forget();

    ByteSource* source_ = nullptr;
#if defined(_WIN32)
    // Sets *error and closes the file when it is no regular file.
    bool KeepIfRegular(int* error);

    std::FILE* file_ = nullptr;
    char buffer_[64];
#else
    void FindForwardOnly();
    // Reads up to wanted bytes at offset, as a file that may turn out to be a pipe; *pipe when it
    // did, and nothing was read.
    std::size_t ReadSpan(unsigned char* out, std::size_t wanted, uint64_t offset, bool* pipe);

    int fd_ = -1;
    bool owned_ = true;  // false for a file borrowed from the caller, which closes it
    // The length the open's own check found, so that asking for it costs no second call.
    bool lengthKnown_ = false;
    uint64_t length_ = 0;
    // The file's first bytes, once its first read from the start took them: frontCount_ of them,
    // fewer than kFrontBytes only where the file ended.
    bool frontTaken_ = false;
    std::size_t frontCount_ = 0;
    unsigned char front_[kFrontBytes];
#endif
    // A seek on a pipe fails, or (on Windows) can drop what the stream had buffered.
    bool seekable_ = true;
    // The offset of the next byte read (on Windows, of a forward stream only).
    uint64_t position_ = 0;
    uint64_t bytesRead_ = 0;
    // Forward only: the source's own place, which position_ is behind while the kept head is
    // read again, and ahead of while bytes are skipped; the first kKeptHeadBytes of the source,
    // then room to drop skipped bytes into.
    uint64_t sourcePosition_ = 0;
    unsigned char* head_ = nullptr;
};

}  // namespace qbs

#endif

// The bitmap stream: reading the bitmap by position, with the semantics of a C stream that the
// report relies on. A stream that cannot seek (a pipe) is read forward once; its first bytes are
// kept, so that the deeper reading can read the headers, the palette and pixel data that starts
// inside them again, as it does in a file.
#ifndef QBS_BITMAP_FILE_H
#define QBS_BITMAP_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace qbs {

// The error of an open that found something other than a regular file.
constexpr int kNotRegularFile = -1;

// The first bytes of a stream that cannot seek, kept to be read again. The report's own reads
// take at most 40,118 of them (headers, 16 palette entries and the pixel sample), so everything
// they passed is still there for the reads that come after.
constexpr uint32_t kKeptHeadBytes = 64 * 1024;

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
    // The bytes taken from the file or pipe so far, each time they were read: what reading costs.
    uint64_t BytesRead() const { return bytesRead_; }

    // The length of a regular file; false for anything else (a pipe, a device), whose length
    // cannot be told before it is read.
    bool RegularFileLength(uint64_t* length) const;

private:
    // Reads up to wanted bytes where the file or pipe stands, waiting for a pipe's bytes.
    std::size_t ReadSource(unsigned char* out, std::size_t wanted);
    // The forward-only reading, the same on both systems.
    void StartForward();
    bool MoveForwardTo(uint64_t offset);
    std::size_t Take(unsigned char* out, std::size_t wanted);
    std::size_t ReadForward(unsigned char* out, std::size_t wanted);
    void Forget();
#if !defined(_WIN32)
    void FindForwardOnly();
#endif

#if defined(_WIN32)
    std::FILE* file_ = nullptr;
    char buffer_[64];
#else
    int fd_ = -1;
    // The length the open's own check found, so that asking for it costs no second call.
    bool lengthKnown_ = false;
    uint64_t length_ = 0;
#endif
    // A seek on a pipe fails, or (on Windows) can drop what the stream had buffered.
    bool seekable_ = true;
    uint64_t position_ = 0;  // the offset of the next byte read (on Windows, of a forward stream)
    uint64_t bytesRead_ = 0;
    // Forward only: the source's own place, which position_ is behind while the kept head is
    // read again, and ahead of while bytes are skipped; the first kKeptHeadBytes of the source,
    // then room to drop skipped bytes into.
    uint64_t sourcePosition_ = 0;
    unsigned char* head_ = nullptr;
};

}  // namespace qbs

#endif

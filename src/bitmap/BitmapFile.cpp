#include "bitmap/BitmapFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qbs {

#if defined(_WIN32)

bool BitmapStream::Open(const char* path) {
    Forget();
    file_ = std::fopen(path, "rb");
    if (file_ == nullptr) return false;
    // The report reads 54 header bytes, at most 64 palette bytes and one sample block of up to
    // 40,000: a buffer this small costs no heap block and lets the sample go straight to its block.
    std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
    return true;
}

bool BitmapStream::OpenRegularFile(const char* path, int* error) {
    if (!Open(path)) {
        *error = errno;
        return false;
    }
    return KeepIfRegular(error);
}

bool BitmapStream::OpenWide(const wchar_t* path, bool regularOnly, int* error) {
    Forget();
    file_ = _wfopen(path, L"rb");
    if (file_ == nullptr) {
        *error = errno;
        return false;
    }
    std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
    return !regularOnly || KeepIfRegular(error);
}

// Opening a device such as NUL or CON does not wait, but it is no bitmap file either.
bool BitmapStream::KeepIfRegular(int* error) {
    struct _stat64 status;
    if (_fstat64(_fileno(file_), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        Close();
        *error = kNotRegularFile;
        return false;
    }
    return true;
}

bool BitmapStream::Adopt(NativeFile file, int* error) {
    Forget();
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) CloseHandle(file);
    if (fd < 0 || (file_ = _fdopen(fd, "rb")) == nullptr) {
        if (fd >= 0) _close(fd);
        *error = kNotRegularFile;
        return false;
    }
    std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
    return KeepIfRegular(error);
}

// The C runtime's stream closes the handle it is given, so it is given a duplicate, which reads
// the same file and moves the same file pointer. The runtime takes a folder's handle for a file,
// so what it is comes from the handle itself.
bool BitmapStream::Borrow(NativeFile file, int* error) {
    Forget();
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        *error = EBADF;
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = kNotRegularFile;
        return false;
    }
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        *error = EBADF;
        return false;
    }
    if (!Adopt(duplicate, error)) return false;
    // The stream reads on from the file pointer, which the caller's reads may have moved.
    (void)_fseeki64(file_, 0, SEEK_SET);
    return true;
}

bool BitmapStream::OpenStandardInput(int* error) {
    Forget();
    const int fd = _dup(0);
    if (fd < 0 || _setmode(fd, _O_BINARY) < 0 || (file_ = _fdopen(fd, "rb")) == nullptr) {
        *error = errno;
        if (fd >= 0) _close(fd);
        return false;
    }
    std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
    struct _stat64 status;
    if (_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) StartForward();
    return true;
}

void BitmapStream::Close() {
    source_ = nullptr;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    Forget();
}

std::size_t BitmapStream::ReadFileOrPipe(unsigned char* out, std::size_t wanted) {
    return std::fread(out, 1, wanted, file_);
}

// The C stream keeps the file's position.
std::size_t BitmapStream::ReadAtPosition(unsigned char* out, std::size_t wanted) {
    const std::size_t done = ReadOn(out, wanted);
    bytesRead_ += done;
    return done;
}

void BitmapStream::SeekFromStart(uint32_t offset) {
    if (!seekable_) return;
    if (source_ != nullptr) return source_->Seek(offset);
    (void)_fseeki64(file_, static_cast<__int64>(offset), SEEK_SET);
}

bool BitmapStream::MoveTo(uint64_t offset) {
    if (!seekable_) return MoveForwardTo(offset);
    if (source_ != nullptr) {
        source_->Seek(offset);
        return true;
    }
    return _fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool BitmapStream::RegularFileLength(uint64_t* length) const {
    if (source_ != nullptr) return source_->Length(length);
    struct _stat64 status;
    if (_fstat64(_fileno(file_), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        return false;
    }
    *length = static_cast<uint64_t>(status.st_size);
    return true;
}


// The C stream's reads move it, and sharing one between threads would need its lock.
bool BitmapStream::ReadsShared() const { return false; }

std::size_t BitmapStream::ReadShared(void*, std::size_t, uint64_t) const { return 0; }

#else

static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");

// A FIFO opened for reading blocks until some writer opens it. Opened without blocking, a FIFO with
// no writer reads as empty instead of hanging; the first read that would block (a writer that has
// not written yet) switches the descriptor back to blocking reads, so a pipe still delivers its
// bytes. A regular file never needs the switch.
bool BitmapStream::Open(const char* path) {
    Forget();
    fd_ = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    lengthKnown_ = false;
    if (fd_ < 0) return false;
    FindForwardOnly();
    return true;
}

// O_NONBLOCK: a FIFO swapped in after the file was listed must not stall the open; O_NOCTTY: nor
// may a terminal become the process's own. What was opened is then checked, not what was listed.
bool BitmapStream::OpenRegularFile(const char* path, int* error) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    return Adopt(fd, error);
}

bool BitmapStream::Adopt(NativeFile file, int* error) {
    Forget();
    fd_ = file;
    lengthKnown_ = false;
    struct stat status;
    if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        Close();
        *error = kNotRegularFile;
        return false;
    }
    lengthKnown_ = true;
    length_ = static_cast<uint64_t>(status.st_size);
    return true;
}

bool BitmapStream::Borrow(NativeFile file, int* error) {
    Forget();
    struct stat status;
    if (fstat(file, &status) != 0) {
        *error = errno;
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = kNotRegularFile;
        return false;
    }
    fd_ = file;
    owned_ = false;
    lengthKnown_ = true;
    length_ = static_cast<uint64_t>(status.st_size);
    return true;
}

// A descriptor of its own, so that closing the stream leaves standard input open. Its reads wait,
// as the reads of a pipe the user named must.
bool BitmapStream::OpenStandardInput(int* error) {
    Forget();
    fd_ = fcntl(0, F_DUPFD_CLOEXEC, 0);
    lengthKnown_ = false;
    if (fd_ < 0) {
        *error = errno;
        return false;
    }
    FindForwardOnly();
    return true;
}

// Known from the open, so that a reader can plan for it before its first read.
void BitmapStream::FindForwardOnly() {
    if (lseek(fd_, 0, SEEK_CUR) < 0 && errno == ESPIPE) StartForward();
}

namespace {

ssize_t ReadAt(int fd, void* out, std::size_t size, off_t offset) {
#if defined(__EMSCRIPTEN__)
    // Emscripten's pread passes the offset on as a signed 32-bit number, so an offset of 2 GiB or
    // more would read from the wrong place; its seek takes all 64 bits.
    if (lseek(fd, offset, SEEK_SET) < 0) return -1;
    return read(fd, out, size);
#else
    return pread(fd, out, size, offset);
#endif
}

// A read that failed is tried again when it was interrupted, or when it would have blocked (a
// writer that has not written yet) once the descriptor is switched to blocking reads.
bool ReadAgain(int fd) {
    if (errno == EINTR) return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) >= 0;
}

}  // namespace

void BitmapStream::Close() {
    source_ = nullptr;
    if (fd_ >= 0 && owned_) close(fd_);
    fd_ = -1;
    Forget();
}

std::size_t BitmapStream::ReadFileOrPipe(unsigned char* out, std::size_t wanted) {
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t got = read(fd_, out + done, wanted - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0 || !ReadAgain(fd_)) {
            break;
        }
    }
    return done;
}

std::size_t BitmapStream::ReadSpan(unsigned char* out, std::size_t wanted, uint64_t offset,
                                   bool* pipe) {
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t got = ReadAt(fd_, out + done, wanted - done, static_cast<off_t>(offset + done));
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == ESPIPE) {
            *pipe = true;
            break;
        } else if (got == 0 || !ReadAgain(fd_)) {
            break;
        }
    }
    bytesRead_ += done;
    return done;
}

// Positional reads where the file allows them: one system call for each read past the file's
// first bytes, which the first read from the start takes.
std::size_t BitmapStream::ReadAtPosition(unsigned char* out, std::size_t wanted) {
    if (source_ != nullptr) {
        const std::size_t done = ReadOn(out, wanted);
        bytesRead_ += done;
        return done;
    }
    bool pipe = false;
    if (!frontTaken_ && position_ == 0 && wanted < kFrontBytes) {
        frontTaken_ = true;
        frontCount_ = ReadSpan(front_, kFrontBytes, 0, &pipe);
    }
    std::size_t done = 0;
    if (position_ < frontCount_) {
        const std::size_t kept = frontCount_ - static_cast<std::size_t>(position_);
        done = kept < wanted ? kept : wanted;
        std::memcpy(out, front_ + position_, done);
    }
    // Where the front is all the file has, its end was seen.
    const bool ended = frontTaken_ && frontCount_ < kFrontBytes && position_ + done >= frontCount_;
    if (done < wanted && !ended && !pipe) {
        done += ReadSpan(out + done, wanted - done, position_ + done, &pipe);
    }
    if (pipe) {
        StartForward();  // a pipe after all: read forward from here on
        return 0;
    }
    position_ += done;
    return done;
}

void BitmapStream::SeekFromStart(uint32_t offset) {
    if (!seekable_) return;
    if (source_ != nullptr) return source_->Seek(offset);
    position_ = offset;
}

bool BitmapStream::MoveTo(uint64_t offset) {
    if (!seekable_) return MoveForwardTo(offset);
    if (source_ != nullptr) {
        source_->Seek(offset);
        return true;
    }
    position_ = offset;
    return true;
}

bool BitmapStream::RegularFileLength(uint64_t* length) const {
    if (source_ != nullptr) return source_->Length(length);
    if (lengthKnown_) {
        *length = length_;
        return true;
    }
    struct stat status;
    if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    *length = static_cast<uint64_t>(status.st_size);
    return true;
}


bool BitmapStream::ReadsShared() const {
#if defined(__EMSCRIPTEN__)
    return false;  // its positional read is a seek and a read (see ReadAt)
#else
    return source_ == nullptr && fd_ >= 0 && seekable_;
#endif
}

std::size_t BitmapStream::ReadShared(void* buffer, std::size_t length, uint64_t offset) const {
    if (!ReadsShared()) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    return done;
}

#endif

// Both systems: sources, and streams that cannot seek.

namespace {

// Skipped bytes are read into this much room after the kept head.
constexpr uint32_t kSkipBytes = 4096;

}  // namespace

void BitmapStream::OpenSource(ByteSource& source) {
    Forget();
    source_ = &source;
    uint64_t length = 0;
    if (!source.Length(&length)) StartForward();
}

std::size_t BitmapStream::Read(void* buffer, std::size_t size, std::size_t count) {
    if (size == 0 || count == 0) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    const std::size_t wanted = size * count;
    std::size_t done = seekable_ ? ReadAtPosition(out, wanted) : 0;
    if (!seekable_) done += ReadForward(out + done, wanted - done);
    return done / size;
}

std::size_t BitmapStream::ReadOn(unsigned char* out, std::size_t wanted) {
    if (source_ == nullptr) return ReadFileOrPipe(out, wanted);
    std::size_t done = 0;
    while (done < wanted) {
        const std::size_t got = source_->Read(out + done, wanted - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

void BitmapStream::Forget() {
#if !defined(_WIN32)
    owned_ = true;
    frontTaken_ = false;
    frontCount_ = 0;
#endif
    seekable_ = true;
    position_ = 0;
    bytesRead_ = 0;
    sourcePosition_ = 0;
    std::free(head_);
    head_ = nullptr;
}

// Without room for the head (out of memory) the stream is still read forward, and never again.
void BitmapStream::StartForward() {
    seekable_ = false;
    sourcePosition_ = 0;
    head_ = static_cast<unsigned char*>(std::malloc(kKeptHeadBytes + kSkipBytes));
}

bool BitmapStream::MoveForwardTo(uint64_t offset) {
    const bool kept = head_ != nullptr && sourcePosition_ <= kKeptHeadBytes;
    if (offset < sourcePosition_ && !kept) return false;
    position_ = offset;
    return true;
}

std::size_t BitmapStream::Take(unsigned char* out, std::size_t wanted) {
    const std::size_t got = ReadOn(out, wanted);
    if (head_ != nullptr && sourcePosition_ < kKeptHeadBytes) {
        const uint64_t room = kKeptHeadBytes - sourcePosition_;
        const std::size_t kept = got < room ? got : static_cast<std::size_t>(room);
        std::memcpy(head_ + sourcePosition_, out, kept);
    }
    sourcePosition_ += got;
    bytesRead_ += got;
    return got;
}

// Behind the source's place the bytes come from the kept head (MoveForwardTo saw that they are
// all there); ahead of it they are read and dropped, never sought over.
std::size_t BitmapStream::ReadForward(unsigned char* out, std::size_t wanted) {
    std::size_t done = 0;
    if (position_ < sourcePosition_) {
        const uint64_t kept = sourcePosition_ - position_;
        done = kept < wanted ? static_cast<std::size_t>(kept) : wanted;
        std::memcpy(out, head_ + position_, done);
        position_ += done;
    }
    while (position_ > sourcePosition_) {
        unsigned char* scratch = head_ != nullptr ? head_ + kKeptHeadBytes : out;
        const std::size_t room = head_ != nullptr ? kSkipBytes : wanted;
        const uint64_t gap = position_ - sourcePosition_;
        if (Take(scratch, gap < room ? static_cast<std::size_t>(gap) : room) == 0) return 0;
    }
    while (done < wanted) {
        const std::size_t got = Take(out + done, wanted - done);
        if (got == 0) break;
        done += got;
        position_ += got;
    }
    return done;
}

}  // namespace qbs

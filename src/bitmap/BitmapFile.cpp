#include "bitmap/BitmapFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qbs {

std::size_t BitmapStream::ReadSource(void* buffer, std::size_t size, std::size_t count) {
    if (size == 0 || count == 0) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    const std::size_t wanted = size * count;  // at most a read block here
    std::size_t done = 0;
    while (done < wanted) {
        const std::size_t got = source_->Read(out + done, wanted - done);
        if (got == 0) break;
        done += got;
    }
    return done / size;
}

#if defined(_WIN32)

bool BitmapStream::Open(const char* path) {
    seekable_ = true;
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
    seekable_ = true;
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

bool BitmapStream::OpenStandardInput(int* error) {
    const int fd = _dup(0);
    if (fd < 0 || _setmode(fd, _O_BINARY) < 0 || (file_ = _fdopen(fd, "rb")) == nullptr) {
        *error = errno;
        if (fd >= 0) _close(fd);
        return false;
    }
    std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
    struct _stat64 status;
    seekable_ = _fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
    return true;
}

void BitmapStream::Close() {
    source_ = nullptr;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

std::size_t BitmapStream::Read(void* buffer, std::size_t size, std::size_t count) {
    if (source_ != nullptr) return ReadSource(buffer, size, count);
    return std::fread(buffer, size, count, file_);
}

void BitmapStream::SeekFromStart(uint32_t offset) {
    if (source_ != nullptr) return source_->Seek(offset);
    if (seekable_) (void)_fseeki64(file_, static_cast<__int64>(offset), SEEK_SET);
}

void BitmapStream::SeekTo(uint64_t offset) {
    if (source_ != nullptr) return source_->Seek(offset);
    (void)_fseeki64(file_, static_cast<__int64>(offset), SEEK_SET);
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

#else

static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");

// A FIFO opened for reading blocks until some writer opens it. Opened without blocking, a FIFO with
// no writer reads as empty instead of hanging; the first read that would block (a writer that has
// not written yet) switches the descriptor back to blocking reads, so a pipe still delivers its
// bytes. A regular file never needs the switch.
bool BitmapStream::Open(const char* path) {
    fd_ = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    position_ = 0;
    seekable_ = true;
    lengthKnown_ = false;
    return fd_ >= 0;
}

// O_NONBLOCK: a FIFO swapped in after the file was listed must not stall the open; O_NOCTTY: nor
// may a terminal become the process's own. What was opened is then checked, not what was listed.
bool BitmapStream::OpenRegularFile(const char* path, int* error) {
    fd_ = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    position_ = 0;
    seekable_ = true;
    lengthKnown_ = false;
    if (fd_ < 0) {
        *error = errno;
        return false;
    }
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

// A descriptor of its own, so that closing the stream leaves standard input open. Its reads wait,
// as the reads of a pipe the user named must.
bool BitmapStream::OpenStandardInput(int* error) {
    fd_ = fcntl(0, F_DUPFD_CLOEXEC, 0);
    position_ = 0;
    seekable_ = true;
    lengthKnown_ = false;
    if (fd_ < 0) {
        *error = errno;
        return false;
    }
    return true;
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

}  // namespace

void BitmapStream::Close() {
    source_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

std::size_t BitmapStream::Read(void* buffer, std::size_t size, std::size_t count) {
    if (source_ != nullptr) return ReadSource(buffer, size, count);
    if (size == 0 || count == 0) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    const std::size_t wanted = size * count;  // at most 40,000 here
    std::size_t done = 0;
    // Positional reads where the file allows them: one system call for each of the report's reads.
    while (done < wanted) {
        const ssize_t got = seekable_ ? ReadAt(fd_, out + done, wanted - done,
                                               static_cast<off_t>(position_ + done))
                                      : read(fd_, out + done, wanted - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == ESPIPE && seekable_) {
            seekable_ = false;  // a pipe: read on from where it stands
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const int flags = fcntl(fd_, F_GETFL);
            if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0) break;
        } else {
            break;
        }
    }
    position_ += done;
    return done / size;
}

void BitmapStream::SeekFromStart(uint32_t offset) {
    if (source_ != nullptr) return source_->Seek(offset);
    if (seekable_) position_ = offset;
}

void BitmapStream::SeekTo(uint64_t offset) {
    if (source_ != nullptr) return source_->Seek(offset);
    if (seekable_) position_ = offset;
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

#endif

}  // namespace qbs

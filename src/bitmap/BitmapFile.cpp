#include "bitmap/BitmapFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qbs {

#if defined(_WIN32)

std::FILE* OpenBitmapFile(const char* path) { return std::fopen(path, "rb"); }

void SeekFromStart(std::FILE* stream, uint32_t offset) {
    (void)_fseeki64(stream, static_cast<__int64>(offset), SEEK_SET);
}

bool RegularFileLength(std::FILE* stream, uint64_t* length) {
    struct _stat64 status;
    if (_fstat64(_fileno(stream), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        return false;
    }
    *length = static_cast<uint64_t>(status.st_size);
    return true;
}

#else

// A FIFO opened for reading blocks until some writer opens it. Opening without blocking and then
// switching back to blocking reads makes a FIFO with no writer read as empty instead of hanging,
// while a pipe that has a writer still delivers its bytes.
std::FILE* OpenBitmapFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // No other status flag was asked for, so clearing them all clears just O_NONBLOCK.
    if (fcntl(fd, F_SETFL, 0) < 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) close(fd);
    return stream;
}

static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");

void SeekFromStart(std::FILE* stream, uint32_t offset) {
    (void)fseeko(stream, static_cast<off_t>(offset), SEEK_SET);
}

bool RegularFileLength(std::FILE* stream, uint64_t* length) {
    struct stat status;
    if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    *length = static_cast<uint64_t>(status.st_size);
    return true;
}

#endif

}  // namespace qbs

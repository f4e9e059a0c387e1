#include "StandardStreams.h"

#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace bmpreport {

void ReopenClosedStandardStreams() {
#if defined(_WIN32)
    // A process started without a console or with a handle closed has no valid descriptor there.
    const struct {
        int fd;
        std::FILE* stream;
        const char* mode;
    } streams[] = {{0, stdin, "rb"}, {1, stdout, "wb"}, {2, stderr, "wb"}};
    for (const auto& standard : streams) {
        if (_get_osfhandle(standard.fd) == -1) (void)std::freopen("NUL", standard.mode, standard.stream);
    }
#else
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) close(opened);
    }
#endif
}

}  // namespace bmpreport

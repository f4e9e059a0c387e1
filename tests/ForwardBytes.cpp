/*
 * Hands out bytes strictly front to back, either from memory through a position that only grows,
 * or through a pipe that a writer thread fills while the reader opens its path. The pipe's
 * destructor has to close the reading end before it joins, because a writer blocked on a full pipe
 * wakes with an error only once no reader is left.
 */
#include "ForwardBytes.h"

#include <cstring>

namespace qbs_test {

std::size_t ForwardSource::Read(void* buffer, std::size_t size) {
    // position_ never passes the size, so this cannot wrap; at the end it is 0 and Read returns 0.
    const std::size_t left = bytes_.size() - position_;
    const std::size_t got = size < left ? size : left;
    if (got > 0) std::memcpy(buffer, bytes_.data() + position_, got);
    position_ += got;
    return got;
}

}  // namespace qbs_test

#if defined(QBS_TEST_PIPES)

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qbs_test {

BytePipe::BytePipe(std::vector<uint8_t> bytes) {
    int ends[2];
    if (pipe(ends) != 0) std::abort();
    read_ = ends[0];
    path_ = "/proc/self/fd/" + std::to_string(read_);
    const int write = ends[1];
    writer_ = std::thread([write, bytes = std::move(bytes)] {
        // A closed pipe is then an error of this thread's writes, not a signal to the process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::write(write, bytes.data() + done, bytes.size() - done);
            if (got > 0) {
                done += static_cast<std::size_t>(got);
            } else if (errno != EINTR) {
                break;
            }
        }
        // The reader meets the end of the data only once this end is closed.
        close(write);
    });
}

BytePipe::~BytePipe() {
    close(read_);
    writer_.join();
}

}  // namespace qbs_test

#endif

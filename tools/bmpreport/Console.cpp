#include "Console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

constexpr std::size_t kOutBuffer = 1 << 16;

int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
#if defined(_WIN32)
        const int wrote = _write(fd, data, static_cast<unsigned>(size < (1u << 30) ? size : 1u << 30));
#else
        const ssize_t wrote = write(fd, data, size);
#endif
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return wrote < 0 ? errno : EIO;
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return 0;
}

[[noreturn]] void StopOnClosedPipe() {
#if !defined(_WIN32)
    // SIGPIPE was ignored by whoever started us, so the write failed instead: end as the signal
    // would have ended us, which is what a shell expects of `bmpreport ... | head`.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
    std::raise(SIGPIPE);
#endif
    std::_Exit(1);
}

#if defined(__EMSCRIPTEN__)
// Emscripten's isatty says yes for every standard stream; node knows what they are.
EM_JS(int, NodeIsTerminal, (int fd), {
    return typeof process === "object" && require("tty").isatty(fd) ? 1 : 0;
});
#endif

}  // namespace

bool IsTerminal(int fd) {
#if defined(__EMSCRIPTEN__)
    return NodeIsTerminal(fd) != 0;
#elif defined(_WIN32)
    return _isatty(fd) != 0;
#else
    return isatty(fd) != 0;
#endif
}

Console::Console(bool progress, bool textLineEnds)
    : textLineEnds_(textLineEnds),
      progress_(progress),
      outIsTerminal_(IsTerminal(1)),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_ - std::chrono::seconds(1)) {
    buffer_.reserve(kOutBuffer);
}

Console::~Console() { EndProgress(); }

void Console::Out(const char* data, std::size_t size) {
#if defined(_WIN32)
    if (textLineEnds_) {
        // Standard output is binary here, so that JSON and CSV keep their own line ends; the text
        // report reads as its report file would, CR LF.
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == '\n') buffer_.push_back('\r');
            buffer_.push_back(data[i]);
        }
        if (buffer_.size() >= kOutBuffer) Flush();
        return;
    }
#endif
    buffer_.append(data, size);
    if (buffer_.size() >= kOutBuffer) Flush();
}

void Console::Flush() {
    if (buffer_.empty()) return;
    if (outIsTerminal_) EraseProgress();
    WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void Console::WriteOut(const char* data, std::size_t size) {
    const int error = WriteAll(1, data, size);
    if (error == 0) return;
#if defined(_WIN32)
    // A pipe whose reader has gone fails with one of these, as no signal tells it there.
    if (error == EPIPE || error == EINVAL) StopOnClosedPipe();
#else
    if (error == EPIPE) StopOnClosedPipe();
#endif
    EraseProgress();
    std::fprintf(stderr, "bmpreport: standard output: %s\n", std::strerror(error));
    std::_Exit(1);
}

void Console::Problem(const std::string& message) {
    EraseProgress();
    const std::string line = "bmpreport: " + message + "\n";
    (void)WriteAll(2, line.data(), line.size());
}

void Console::EraseProgress() {
    if (progressWidth_ == 0) return;
    std::string blank = "\r";
    blank.append(progressWidth_, ' ');
    blank += '\r';
    (void)WriteAll(2, blank.data(), blank.size());
    progressWidth_ = 0;
}

void Console::Progress(uint64_t done, uint64_t known) {
    if (!progress_ || known < 2) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    char line[160];
    const int length = std::snprintf(line, sizeof line, "\rbmpreport: %llu of %llu bitmaps, %.0f/s, %.1f s",
                                     static_cast<unsigned long long>(done),
                                     static_cast<unsigned long long>(known),
                                     elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0,
                                     elapsed);
    if (length <= 1) return;
    std::string text(line, static_cast<std::size_t>(length));
    const std::size_t width = text.size() - 1;
    // Blanks over what is left of a longer line before.
    if (width < progressWidth_) text.append(progressWidth_ - width, ' ');
    (void)WriteAll(2, text.data(), text.size());
    progressWidth_ = width > progressWidth_ ? width : progressWidth_;
}

void Console::EndProgress() { EraseProgress(); }

}  // namespace bmpreport

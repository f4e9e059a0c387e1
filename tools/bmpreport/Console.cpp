#include "Console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "ExitStatus.h"
#include "TemporaryFiles.h"

namespace bmpreport {
namespace {

constexpr std::size_t kOutBuffer = 1 << 16;
constexpr std::size_t kProgressWidth = 100;  // at most, which no line of ProgressLine reaches

// The bytes that erase the progress line shown: a carriage return, blanks over the line and a
// carriage return. A signal handler may only write what was prepared before it ran, so each new
// width is written into the buffer not in use, and one store makes it the one in use:
// gEraseState holds its length times two plus its index, 0 when no line is shown.
char gEraseBytes[2][kProgressWidth + 2];
volatile std::sig_atomic_t gEraseState = 0;

void PrepareErase(std::size_t width) {
    const int next = (gEraseState & 1) ^ 1;
    char* bytes = gEraseBytes[next];
    bytes[0] = '\r';
    std::memset(bytes + 1, ' ', width);
    bytes[width + 1] = '\r';
    std::atomic_signal_fence(std::memory_order_release);
    gEraseState = static_cast<std::sig_atomic_t>((width + 2) * 2 + static_cast<std::size_t>(next));
}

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
    EndAsSignalWould(SIGPIPE);
#else
    ExitRemovingTemporaryFiles(kExitFailed);
#endif
}

#if defined(__EMSCRIPTEN__)
// Emscripten's isatty says yes for every standard stream; node knows what they are.
EM_JS(int, NodeIsTerminal, (int fd), {
    return typeof process === "object" && require("tty").isatty(fd) ? 1 : 0;
});
#endif

}  // namespace

void EraseProgressLineNow() {
    const std::sig_atomic_t state = gEraseState;
    if (state == 0) return;
    std::atomic_signal_fence(std::memory_order_acquire);
    const char* bytes = gEraseBytes[state & 1];
    const std::size_t size = static_cast<std::size_t>(state / 2);
#if defined(_WIN32)
    (void)_write(2, bytes, static_cast<unsigned>(size));
#else
    (void)write(2, bytes, size);
#endif
    gEraseState = 0;
}

std::string ProgressLine(uint64_t done, uint64_t found, bool final, double elapsedSeconds) {
    if (found < 2) return "";
    const auto count = [](uint64_t value) { return static_cast<unsigned long long>(value); };
    const double rate = elapsedSeconds > 0 ? static_cast<double>(done) / elapsedSeconds : 0.0;
    char line[kProgressWidth];
    int length;
    if (!final) {
        length = std::snprintf(line, sizeof line, "bmpreport: %llu done, %llu found so far, %.0f/s",
                               count(done), count(found), rate);
    } else if (done == 0 || rate <= 0) {
        length = std::snprintf(line, sizeof line, "bmpreport: %llu of %llu bitmaps (%llu%%)",
                               count(done), count(found), count(done * 100 / found));
    } else {
        // The share is rounded down, so 100% is only ever shown when all are done.
        const double left = static_cast<double>(found - done) / rate;
        length = std::snprintf(line, sizeof line,
                               "bmpreport: %llu of %llu bitmaps (%llu%%), %.0f/s, %.0f s left",
                               count(done), count(found), count(done * 100 / found), rate, left);
    }
    if (length <= 0) return "";
    return std::string(line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
}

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
#if !defined(_WIN32)
    // A closed pipe would end the process inside write(), the progress line still shown. As a
    // failed write it is erased first, and StopOnClosedPipe then ends the process by the signal.
    if (progress_) std::signal(SIGPIPE, SIG_IGN);
#endif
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
    EraseProgress();
#if defined(_WIN32)
    // A pipe whose reader has gone fails with one of these, as no signal tells it there.
    if (error == EPIPE || error == EINVAL) StopOnClosedPipe();
#else
    if (error == EPIPE) StopOnClosedPipe();
#endif
    std::fprintf(stderr, "bmpreport: standard output: %s\n", std::strerror(error));
    ExitRemovingTemporaryFiles(kExitFailed);
}

void Console::Problem(const std::string& message) {
    EraseProgress();
    const std::string line = "bmpreport: " + message + "\n";
    (void)WriteAll(2, line.data(), line.size());
}

void Console::EraseProgress() {
    if (progressWidth_ == 0) return;
    EraseProgressLineNow();
    progressWidth_ = 0;
}

void Console::Progress(uint64_t done, uint64_t found, bool final) {
    if (!progress_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < std::chrono::milliseconds(100)) return;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const std::string line = ProgressLine(done, found, final, elapsed);
    if (line.empty()) return;
    lastDraw_ = now;
    std::string text = "\r" + line;
    // Blanks over what is left of a longer line before.
    if (line.size() < progressWidth_) text.append(progressWidth_ - line.size(), ' ');
    if (line.size() > progressWidth_) {
        progressWidth_ = line.size();
        PrepareErase(progressWidth_);
    }
    (void)WriteAll(2, text.data(), text.size());
}

void Console::EndProgress() { EraseProgress(); }

}  // namespace bmpreport

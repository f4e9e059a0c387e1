// The command's two output streams: reports on standard output, in big writes, and problems and
// the progress line on standard error.
#ifndef BMPREPORT_CONSOLE_H
#define BMPREPORT_CONSOLE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace bmpreport {

class Console {
public:
    // textLineEnds: the output is text, whose newlines a Windows text file holds as CR LF.
    Console(bool progress, bool textLineEnds);
    ~Console();

    void Out(const char* data, std::size_t size);
    // Writes what Out collected. A closed pipe ends the process here, quietly and with the status
    // of a program that a closed pipe stopped; any other failure is told and ends it with 1.
    void Flush();

    // "bmpreport: " and the message, on a line of standard error.
    void Problem(const std::string& message);

    // The progress line, redrawn at most ten times a second: done of the found so far, and
    // whether that count is final (the walks and lists are all read).
    void Progress(uint64_t done, uint64_t found, bool final);
    void EndProgress();

private:
    void WriteOut(const char* data, std::size_t size);
    void EraseProgress();

    std::string buffer_;
    [[maybe_unused]] bool textLineEnds_;  // read on Windows only
    bool progress_;
    bool outIsTerminal_;
    std::size_t progressWidth_ = 0;  // of the line shown, 0 when none is
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

// True when the stream is a terminal.
bool IsTerminal(int fd);

// The text of the progress line, without its leading carriage return; empty when none is shown,
// as for a run of one bitmap. With a final count it tells the share done and the time left, from
// the rate so far; before, what is done and what is found.
std::string ProgressLine(uint64_t done, uint64_t found, bool final, double elapsedSeconds);

// Erases the progress line, if one is shown, with bytes prepared when it was drawn and one write:
// safe to call from a signal handler, before the process ends by the signal.
void EraseProgressLineNow();

}  // namespace bmpreport

#endif

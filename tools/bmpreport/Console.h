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

    // The progress line, redrawn at most ten times a second; known counts the bitmaps found so far.
    void Progress(uint64_t done, uint64_t known);
    void EndProgress();

private:
    void WriteOut(const char* data, std::size_t size);
    void EraseProgress();

    std::string buffer_;
    bool textLineEnds_;
    bool progress_;
    bool outIsTerminal_;
    std::size_t progressWidth_ = 0;  // of the line shown, 0 when none is
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

// True when the stream is a terminal.
bool IsTerminal(int fd);

}  // namespace bmpreport

#endif

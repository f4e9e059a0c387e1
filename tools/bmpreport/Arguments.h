// The command line of bmpreport.
#ifndef BMPREPORT_ARGUMENTS_H
#define BMPREPORT_ARGUMENTS_H

#include <string>
#include <vector>

namespace bmpreport {

enum class Format { kText, kJson, kCsv };
enum class ProgressMode { kAuto, kOn, kOff };

struct Arguments {
    // The paths, narrow: bytes on POSIX, the ANSI code page (UTF-8) on Windows.
    std::vector<std::string> paths;
    bool help = false;
    bool version = false;
    // Any option below makes every path a bitmap.
    bool batchOption = false;
    bool toFolder = false;     // -o
    std::string outputFolder;
    bool recursive = false;
    bool followLinks = false;
    bool hasPathList = false;
    std::vector<std::string> pathLists;  // each --files-from, read in turn; "-" is standard input
    bool nulSeparated = false;
    unsigned jobs = 0;  // 0: one per online processor
    Format format = Format::kText;
    bool formatGiven = false;
    bool check = false;
    bool print0 = false;  // -Z: each check line's path as stored, ended by a NUL byte
    bool failOnSet = false;
    bool failOnWarning = false;  // --fail-on warning: with --check, a warning fails too
    bool headersOnly = false;    // no decoding of the pixels for JSON, CSV and --check
    ProgressMode progress = ProgressMode::kAuto;
    bool quiet = false;
};

// Parses argv[1..]. On a usage error returns false with the message, without the program name, in
// error.
bool ParseArguments(int argc, char** argv, Arguments& arguments, std::string& error);

extern const char kUsage[];
// What --help shows after the usage: the examples, the forms, the options and the exit statuses.
std::string HelpText();

}  // namespace bmpreport

#endif

// bmpreport: writes the QuorlinBMPStats report about a bitmap file into a text file.
//
// The library says whether a report succeeded only on standard output, with a line that starts
// with "Error: ". The command passes that output through and turns it into its exit status.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QuorlinBMPStats.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

constexpr int kExitReport = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* gProgram = "bmpreport";

const char kUsage[] =
    "Usage: %s [--] BITMAP REPORT\n"
    "       %s --help | --version\n";

const char kHelp[] =
    "Write a text report about the Windows bitmap (BMP) file BITMAP into the file\n"
    "REPORT, which is created or replaced. BITMAP is only ever read.\n"
    "\n"
    "The report holds, in this order:\n"
    "  - a title block with the file name\n"
    "  - FILE HEADER INFORMATION and INFO HEADER INFORMATION: the header fields\n"
    "    with readable glosses\n"
    "  - IMAGE CHARACTERISTICS and COLOR DEPTH INFORMATION\n"
    "  - PALETTE INFORMATION: up to 16 entries, for 8 bits per pixel or fewer\n"
    "  - PIXEL DATA ANALYSIS and PIXEL COLOR STATISTICS: a sample of up to 10000\n"
    "    pixels, for 24 and 32 bits per pixel\n"
    "  - FILE STRUCTURE SUMMARY, then a closing rule\n"
    "\n"
    "A file that cannot be opened or is not a bitmap gets a report of one error line\n"
    "instead.\n"
    "\n"
    "Standard output shows a banner and, on a failure, the error line, which starts\n"
    "with \"Error: \".\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end the options (for a BITMAP whose name starts with '-')\n"
    "\n"
    "Exit status:\n"
    "  0  the report was written in full\n"
    "  1  the report holds an error line, or could not be created or written\n"
    "  2  the command line was wrong\n";

void AppendUtf16(std::u16string& out, uint32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

// UTF-8 to UTF-16; every byte that does not start a well-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(const char* text) {
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned lead = *p;
        int extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead < 0xE0 ? 1
                  : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xF0 && lead < 0xF5 ? 3 : -1;
        uint32_t codePoint = extra == 1 ? lead & 0x1Fu : extra == 2 ? lead & 0x0Fu : lead & 0x07u;
        if (extra == 0) codePoint = lead;
        bool valid = extra >= 0;
        for (int i = 1; valid && i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) valid = false;
            else codePoint = (codePoint << 6) | (p[i] & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not well-formed.
        if (valid && ((extra == 2 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))) ||
                      (extra == 3 && (codePoint < 0x10000 || codePoint > 0x10FFFF)))) {
            valid = false;
        }
        if (!valid) {
            out.push_back(u'\uFFFD');
            ++p;
            continue;
        }
        AppendUtf16(out, codePoint);
        p += extra + 1;
    }
    return out;
}

enum class Outcome { kReport, kError, kUnknown };

// Runs the report with standard output sent to a temporary file, then copies that output to the
// real standard output and tells whether it held an error line.
Outcome RunReport(const std::u16string& bitmap, const std::u16string& report) {
    std::fflush(stdout);
    std::FILE* capture = std::tmpfile();
    const int saved = capture != nullptr ? dup(fileno(stdout)) : -1;
    if (saved < 0 || dup2(fileno(capture), fileno(stdout)) < 0) {
        // Without a capture the output goes straight through; the report file then tells.
        if (saved >= 0) std::fclose(capture);
        BMPReport(bitmap.c_str(), report.c_str());
        return Outcome::kUnknown;
    }
    BMPReport(bitmap.c_str(), report.c_str());
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    ::close(saved);

    bool failed = false;
    std::rewind(capture);
    char line[4096];
    bool atLineStart = true;
    while (std::fgets(line, sizeof line, capture) != nullptr) {
        if (atLineStart && std::strncmp(line, "Error: ", 7) == 0) failed = true;
        std::fputs(line, stdout);
        const std::size_t length = std::strlen(line);
        atLineStart = length > 0 && line[length - 1] == '\n';
    }
    std::fclose(capture);
    std::fflush(stdout);
    return failed ? Outcome::kError : Outcome::kReport;
}

// Only when the output could not be captured: a full report starts with an empty line and ends with the closing rule and an empty line.
bool HoldsFullReport(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    static const char kRule[] =
        "================================================================================";
    char head[2] = {};
    const bool starts = std::fread(head, 1, 2, file) == 2 && head[0] == '\n';
    std::string tail;
    bool ends = false;
    if (starts && std::fseek(file, -84, SEEK_END) == 0) {
        char buffer[84];
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        tail.assign(buffer, got);
        // Text mode on Windows writes CR LF, so allow both line ends.
        ends = tail.find(std::string(kRule) + "\n\n") != std::string::npos ||
               tail.find(std::string(kRule) + "\r\n\r\n") != std::string::npos;
    }
    std::fclose(file);
    return starts && ends;
}

int Usage() {
    std::fprintf(stderr, kUsage, gProgram, gProgram);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", gProgram);
    return kExitUsage;
}

}  // namespace

// Parses the command line and runs the report. On Windows, wide holds the same arguments as
// argv in UTF-16, as the system passed them; elsewhere argv is UTF-8 and converted here.
static int RunCommand(int argc, char** argv, const std::vector<std::u16string>* wide) {
    const char* positional[2] = {nullptr, nullptr};
    std::size_t positionalIndex[2] = {0, 0};
    int count = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsEnded && std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (!optionsEnded && (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)) {
            std::printf(kUsage, gProgram, gProgram);
            std::printf("\n%s", kHelp);
            return kExitReport;
        } else if (!optionsEnded &&
                   (std::strcmp(arg, "-V") == 0 || std::strcmp(arg, "--version") == 0)) {
            std::printf("bmpreport (QuorlinBMPStats) %s\n", QBS_VERSION);
            return kExitReport;
        } else if (!optionsEnded && arg[0] == '-' && arg[1] != 0) {
            std::fprintf(stderr, "%s: unknown option '%s'\n", gProgram, arg);
            return Usage();
        } else if (count < 2) {
            positionalIndex[count] = static_cast<std::size_t>(i);
            positional[count++] = arg;
        } else {
            std::fprintf(stderr, "%s: too many arguments\n", gProgram);
            return Usage();
        }
    }
    if (count != 2) {
        std::fprintf(stderr, "%s: expected a bitmap and a report path\n", gProgram);
        return Usage();
    }

    const std::u16string bitmap =
        wide != nullptr ? (*wide)[positionalIndex[0]] : Utf8ToUtf16(positional[0]);
    const std::u16string report =
        wide != nullptr ? (*wide)[positionalIndex[1]] : Utf8ToUtf16(positional[1]);
    switch (RunReport(bitmap, report)) {
        case Outcome::kReport: return kExitReport;
        case Outcome::kError: return kExitFailure;
        case Outcome::kUnknown: break;
    }
    return HoldsFullReport(positional[1]) ? kExitReport : kExitFailure;
}

#if defined(_WIN32)

// The narrow arguments of main are in the ANSI code page, which cannot spell every file name; the
// wide ones can. The narrow copies serve only for options and messages.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> wide;
    std::vector<std::string> narrow;
    for (int i = 0; i < argc; ++i) {
        wide.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
        const int size = WideCharToMultiByte(CP_ACP, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
        if (size > 0) WideCharToMultiByte(CP_ACP, 0, argv[i], -1, &text[0], size, nullptr, nullptr);
        narrow.push_back(text.c_str());
    }
    std::vector<char*> pointers;
    for (std::string& text : narrow) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return RunCommand(argc, pointers.data(), &wide);
}

#else

int main(int argc, char** argv) { return RunCommand(argc, argv, nullptr); }

#endif

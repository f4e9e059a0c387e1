#include "Command.h"

#include <cstdio>
#include <string>

#include "Arguments.h"
#include "Batch.h"
#include "StandardStreams.h"
#include "render/Utf8.h"
#include "bitmap/BitmapFile.h"
#include "bitmap/BitmapHeaders.h"
#include "entry/ReportEntry.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace bmpreport {
namespace {

constexpr int kExitReport = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage(const std::string& error) {
    std::fprintf(stderr, "bmpreport: %s\n", error.c_str());
    std::fputs(kUsage, stderr);
    std::fprintf(stderr, "Try 'bmpreport --help' for more information.\n");
    return kExitUsage;
}

// A file that holds a bitmap is never taken for a report to replace.
bool StartsWithBitmapMagic(const std::string& path) {
    qbs::BitmapStream stream;
    unsigned char magic[2];
    return stream.Open(path.c_str()) && stream.Read(magic, 1, 2) == 2 &&
           (magic[0] | magic[1] << 8) == qbs::kBitmapMagic;
}

// BITMAP REPORT: one call of the library, banner and error lines on standard output included.
int WriteReportFile(const Arguments& arguments) {
#if defined(_WIN32)
    const std::u16string bitmap = arguments.widePaths[0];
    const std::u16string report = arguments.widePaths[1];
#else
    const std::u16string bitmap = qbs::DecodeFileName(arguments.paths[0]);
    const std::u16string report = qbs::DecodeFileName(arguments.paths[1]);
#endif
    const qbs::ReportOutcome outcome = qbs::WriteBitmapReport(bitmap.c_str(), report.c_str());
    std::fflush(stdout);
    return outcome == qbs::ReportOutcome::kFullReport ? kExitReport : kExitFailure;
}

// The help and the version are all the command has to say: one that cannot be written is a failure.
int Say(const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitReport;
    std::perror("bmpreport: standard output");
    return kExitFailure;
}

}  // namespace

int RunCommand(int argc, char** argv, const std::vector<std::u16string>* wide) {
    ReopenClosedStandardStreams();
    Arguments arguments;
    std::string error;
    if (!ParseArguments(argc, argv, wide, arguments, error)) return Usage(error);
    if (arguments.help) return Say((std::string(kUsage) + "\n" + kHelp).c_str());
    if (arguments.version) return Say("bmpreport (QuorlinBMPStats) " QBS_VERSION "\n");

    if (!arguments.batchOption && arguments.paths.size() == 2) {
        if (arguments.paths[1] == "-") {
            arguments.paths.pop_back();
        } else if (!StartsWithBitmapMagic(arguments.paths[1])) {
            return WriteReportFile(arguments);
        }
        // Else `bmpreport *.bmp` matched two bitmaps: both are reported, neither is replaced.
    }
#if defined(_WIN32)
    // Reports and data leave as they are; the text report's CR LF is written by the command.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return RunBatch(arguments);
}

}  // namespace bmpreport

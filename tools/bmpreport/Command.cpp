#include "Command.h"

#include <cstdio>
#include <string>

#include "Arguments.h"
#include "Batch.h"
#include "ExitStatus.h"
#include "ReportFile.h"
#include "ReportFolder.h"
#include "TemporaryFiles.h"
#include "StandardStreams.h"
#include "entry/ReportEntry.h"
#include "entry/SameFile.h"
#include "render/Utf8.h"
#include "report/AnalyzeBitmap.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

int Usage(const std::string& error) {
    std::fprintf(stderr, "bmpreport: %s\n", error.c_str());
    std::fputs(kUsage, stderr);
    std::fprintf(stderr, "Try 'bmpreport --help' for more information.\n");
    return kExitUsage;
}

// BITMAP REPORT on a device or standard output: one call of the library, banner and error lines on
// standard output included.
int CallLibrary(const Arguments& arguments) {
#if defined(_WIN32)
    const std::u16string bitmap = arguments.widePaths[0];
    const std::u16string report = arguments.widePaths[1];
#else
    const std::u16string bitmap = qbs::DecodeFileName(arguments.paths[0]);
    const std::u16string report = qbs::DecodeFileName(arguments.paths[1]);
#endif
    const qbs::ReportOutcome outcome = qbs::WriteBitmapReport(bitmap.c_str(), report.c_str());
    std::fflush(stdout);
    return outcome == qbs::ReportOutcome::kFullReport ? kExitOk : kExitFailed;
}

std::FILE* OpenStream(int fd) {
#if defined(_WIN32)
    return _fdopen(fd, "w");
#else
    return fdopen(fd, "w");
#endif
}

// BITMAP REPORT into a file: what the library writes and prints, but the report is made under a
// temporary name and renamed over REPORT when whole, so that an earlier report stays whole when
// this one fails. The narrow paths are those the library would convert the wide ones to.
int WriteReportInPlace(const std::string& bitmap, const std::string& report) {
    std::printf("\n");
    std::printf("*****         BMP BITMAP ANALYZER v1.0 (C90)         *****\n");
    const auto fail = [&](const char* start, const char* end) {
        std::printf("%s%s%s", start, report.c_str(), end);
        std::fflush(stdout);
        return kExitFailed;
    };
    if (qbs::IsSameFile(bitmap.c_str(), report.c_str())) {
        return fail("Error: Report file '", "' is the input file\n");
    }
    std::string leaf;
    const FolderHandle folder = OpenFolderOf(report, &leaf);
    TemporaryFile temporary;
    int error = 0;
    const int fd = folder && !leaf.empty() ? CreateTemporaryFile(*folder, true, &temporary, &error) : -1;
    std::FILE* stream = fd >= 0 ? OpenStream(fd) : nullptr;
    if (stream == nullptr) {
        if (fd >= 0) {
#if defined(_WIN32)
            _close(fd);
#else
            close(fd);
#endif
            RemoveTemporaryFile(*folder, temporary);
        }
        return fail("Error: Cannot create report file '", "'\n");
    }
    // The report leaves in one write, as the library's does.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    const qbs::DriverResult result = qbs::AnalyzeBitmap(bitmap.c_str(), stream);
    const bool writeFailed = !result.complete || std::ferror(stream) != 0;
    if (std::fclose(stream) != 0 || writeFailed) {
        RemoveTemporaryFile(*folder, temporary);
        return fail("Error: Cannot write report file '", "'\n");
    }
    if (PutInPlace(*folder, temporary, leaf) != 0) {
        return fail("Error: Cannot write report file '", "'\n");
    }
    std::fflush(stdout);
    return result.failure == qbs::Failure::kNone ? kExitOk : kExitFailed;
}

// What the second of two paths is: a place for the report, or a second bitmap.
enum class SecondPath { kReportFile, kPlaceToWrite, kBitmap };

SecondPath WhatSecondPathIs(const std::string& path) {
    if (IsPlaceToWrite(path)) return SecondPath::kPlaceToWrite;
    std::string leaf;
    const FolderHandle folder = OpenFolderOf(path, &leaf);
    if (!folder) return SecondPath::kReportFile;  // to be told that it cannot be created
    FileIdentity identity;
    switch (LookAtName(*folder, leaf, &identity)) {
        case NameHolds::kNothing:
        case NameHolds::kReport: return SecondPath::kReportFile;
        default: return SecondPath::kBitmap;
    }
}

// The help and the version are all the command has to say: one that cannot be written is a failure.
int Say(const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
    std::perror("bmpreport: standard output");
    return kExitFailed;
}

}  // namespace

int RunCommand(int argc, char** argv, const std::vector<std::u16string>* wide) {
    ReopenClosedStandardStreams();
    Arguments arguments;
    std::string error;
    if (!ParseArguments(argc, argv, wide, arguments, error)) return Usage(error);
    if (arguments.help) return Say((std::string(kUsage) + "\n" + HelpText()).c_str());
    if (arguments.version) return Say("bmpreport (QuorlinBMPStats) " QBS_VERSION "\n");

    if (!arguments.batchOption && arguments.paths.size() == 2) {
        if (arguments.paths[1] == "-") {
            arguments.paths.pop_back();
        } else {
            switch (WhatSecondPathIs(arguments.paths[1])) {
                case SecondPath::kPlaceToWrite: return CallLibrary(arguments);
                case SecondPath::kReportFile:
                    PrepareTemporaryFiles();
                    return WriteReportInPlace(arguments.paths[0], arguments.paths[1]);
                case SecondPath::kBitmap: break;
            }
        }
        // Else the second is no report: when `bmpreport *.bmp` matched two files, both are
        // reported and neither is replaced.
    }
#if defined(_WIN32)
    // Reports and data leave as they are; the text report's CR LF is written by the command.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return RunBatch(arguments);
}

}  // namespace bmpreport

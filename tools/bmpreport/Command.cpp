#include "Command.h"

#include <cstdio>
#include <new>
#include <string>

#include "Arguments.h"
#include "Batch.h"
#include "ExitStatus.h"
#include "StandardStreams.h"
#include "TemporaryFiles.h"
#include "TwoPathForm.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace bmpreport {
namespace {

int Usage(const std::string& error) {
    std::fprintf(stderr, "bmpreport: %s\n", error.c_str());
    std::fputs(kUsage, stderr);
    std::fprintf(stderr, "Try 'bmpreport --help' for more information.\n");
    return kExitUsage;
}

// The help and the version are all the command has to say: one that cannot be written is a failure.
int Say(const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
    std::perror("bmpreport: standard output");
    return kExitFailed;
}

int RunArguments(int argc, char** argv) {
    Arguments arguments;
    std::string error;
    if (!ParseArguments(argc, argv, arguments, error)) return Usage(error);
    if (arguments.help) return Say((std::string(kUsage) + "\n" + HelpText()).c_str());
    if (arguments.version) return Say("bmpreport (QuorlinBMPStats) " QBS_VERSION "\n");

    if (!arguments.batchOption && arguments.paths.size() == 2) {
        int status = kExitOk;
        if (arguments.paths[1] == "-") {
            arguments.paths.pop_back();
        } else if (RunTwoPathForm(arguments.paths[0], arguments.paths[1], &status)) {
            return status;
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

}  // namespace

int RunCommand(int argc, char** argv) {
    ReopenClosedStandardStreams();
    // Memory that runs out, on any thread, ends the run with a message and nothing left behind,
    // instead of an exception that no thread of the run could recover from.
    std::set_new_handler(EndOutOfMemory);
    return RunArguments(argc, argv);
}

}  // namespace bmpreport

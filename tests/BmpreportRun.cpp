/*
 * Calls the command in-process on a built argument vector, with descriptors 1 and 2 captured
 * around the call.
 */
#include "BmpreportRun.h"

#include <cstdio>
#include <filesystem>

#include "Command.h"
#include "TestSupport.h"

namespace qbs_test {

// argv points into narrow's strings, so narrow must not change once the loop has run; two args
// give argc 3, the closing null uncounted.
CommandRun RunBmpreport(const std::vector<std::string>& args, const std::string& workingFolder) {
    std::vector<std::string> narrow{"bmpreport"};
    narrow.insert(narrow.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : narrow) argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    // The current folder belongs to the whole process, hence the restore at the end. Flushing
    // before the capture keeps earlier buffered text out of it.
    const std::filesystem::path before = std::filesystem::current_path();
    if (!workingFolder.empty()) std::filesystem::current_path(std::filesystem::u8path(workingFolder));
    std::fflush(stdout);
    std::fflush(stderr);
    CommandRun run;
    DescriptorCapture out(1), err(2);
    run.status = bmpreport::RunCommand(static_cast<int>(argv.size() - 1), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    run.err = err.Take();
    run.out = FoldLineEnds(out.Take());
    std::filesystem::current_path(before);
    return run;
}

}  // namespace qbs_test

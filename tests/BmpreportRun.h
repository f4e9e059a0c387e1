// Runs bmpreport's command inside the test program, its two output streams captured.
#ifndef QBS_TESTS_BMPREPORT_RUN_H
#define QBS_TESTS_BMPREPORT_RUN_H

#include <string>
#include <vector>

namespace qbs_test {

struct CommandRun {
    int status = -1;
    std::string out;  // standard output, CR LF folded
    std::string err;  // standard error, as written
};

// Runs `bmpreport ARGS...` (UTF-8 arguments) in the folder workingFolder, when given.
CommandRun RunBmpreport(const std::vector<std::string>& args, const std::string& workingFolder = "");

}  // namespace qbs_test

#endif

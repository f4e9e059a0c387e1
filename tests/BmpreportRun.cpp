#include "BmpreportRun.h"

#include <cstdio>
#include <filesystem>

#include "Command.h"
#include "Streams.h"
#include "TestSupport.h"

#if defined(_WIN32)
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

namespace qbs_test {
namespace {

// Sends a descriptor into a temporary file until Take.
class Capture {
public:
    explicit Capture(int fd) : fd_(fd), file_(OpenTempFile()), saved_(dup(fd)) {
        dup2(fileno(file_), fd_);
    }
    std::string Take() {
        dup2(saved_, fd_);
        close(saved_);
        const std::string text = ReadWholeStream(file_);
        std::fclose(file_);
        return text;
    }

private:
    int fd_;
    std::FILE* file_;
    int saved_;
};

}  // namespace

CommandRun RunBmpreport(const std::vector<std::string>& args, const std::string& workingFolder) {
    std::vector<std::string> narrow{"bmpreport"};
    narrow.insert(narrow.end(), args.begin(), args.end());
    std::vector<std::u16string> wide;
    std::vector<char*> argv;
    for (std::string& arg : narrow) {
        wide.push_back(ToUtf16(arg));
        argv.push_back(&arg[0]);
    }
    argv.push_back(nullptr);

    const std::filesystem::path before = std::filesystem::current_path();
    if (!workingFolder.empty()) std::filesystem::current_path(std::filesystem::u8path(workingFolder));
    std::fflush(stdout);
    std::fflush(stderr);
    CommandRun run;
    Capture out(1), err(2);
    run.status = bmpreport::RunCommand(static_cast<int>(argv.size() - 1), argv.data(), &wide);
    std::fflush(stdout);
    std::fflush(stderr);
    run.err = err.Take();
    run.out = FoldLineEnds(out.Take());
    std::filesystem::current_path(before);
    return run;
}

}  // namespace qbs_test

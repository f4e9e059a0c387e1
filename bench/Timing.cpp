/*
 * Times whole child processes and reduces the seconds of many rounds to single figures. A Command
 * holds the argument vector ready beforehand, so Spawner::Run's two clock readings enclose just
 * the spawn and the wait. The statistics sort their own copies or only read, leaving the caller's
 * order of rounds intact, and give 0 for no values.
 */
#include "Timing.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace qbs_bench {

double Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

Command::Command(std::vector<std::string> words) : words_(std::move(words)) {
    // The pointers aim into words_ itself, so the strings must not change or move afterwards.
    for (std::string& word : words_) argv_.push_back(&word[0]);
    argv_.push_back(nullptr);
}

Spawner::Spawner() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
}

Spawner::~Spawner() { posix_spawn_file_actions_destroy(&actions_); }

double Spawner::Run(const Command& command, int* status) {
    const double start = Now();
    pid_t pid;
    // The error comes back as the return value, not in errno, hence strerror(error) below.
    const int error = posix_spawnp(&pid, command.argv()[0], &actions_, nullptr, command.argv(), environ);
    if (error != 0) {
        std::fprintf(stderr, "%s: %s\n", command.argv()[0], std::strerror(error));
        std::exit(1);
    }
    int wait = 0;
    // A signal caught here can interrupt the wait with EINTR while the child still runs, so it is
    // retried.
    while (waitpid(pid, &wait, 0) < 0) {
        if (errno != EINTR) {
            std::perror("waitpid");
            std::exit(1);
        }
    }
    const double seconds = Now() - start;
    *status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double Minimum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double Quantile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double place = fraction * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(place);
    // No upper neighbour exists at the last value, as with fraction 1 or a single value.
    if (below + 1 >= values.size()) return values.back();
    const double share = place - static_cast<double>(below);
    // For 1, 2, 3, 4 and 0.25, place is 0.75, giving 1 + 0.75 * (2 - 1) = 1.75.
    return values[below] + share * (values[below + 1] - values[below]);
}

}  // namespace qbs_bench

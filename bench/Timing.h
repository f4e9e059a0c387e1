// What the benchmarks share to time their sides: a monotonic clock, programs started and waited
// for as whole processes, and the statistics of a side's rounds.
#ifndef QBS_BENCH_TIMING_H
#define QBS_BENCH_TIMING_H

#include <spawn.h>

#include <string>
#include <vector>

namespace qbs_bench {

// Seconds on a monotonic clock.
double Now();

// An argument vector that stays valid for posix_spawn; built before the clock starts.
class Command {
public:
    explicit Command(std::vector<std::string> words);
    Command(const Command& other) : Command(other.words_) {}
    Command& operator=(const Command&) = delete;
    char* const* argv() const { return argv_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

// Starts programs with standard output and standard error on /dev/null.
class Spawner {
public:
    Spawner();
    ~Spawner();
    Spawner(const Spawner&) = delete;
    Spawner& operator=(const Spawner&) = delete;

    // Starts the program (found on PATH when its name has no slash) and waits for it to end:
    // seconds from the call to the end, the exit status in *status (128 + the signal's number
    // for a program a signal ended).
    double Run(const Command& command, int* status);

private:
    posix_spawn_file_actions_t actions_;
};

double Median(std::vector<double> values);
double Minimum(const std::vector<double>& values);
// The value below which a fraction of the values lie (0.25: the lower quartile), between the
// nearest two.
double Quantile(std::vector<double> values, double fraction);

}  // namespace qbs_bench

#endif

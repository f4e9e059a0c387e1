// What a run counts as it hands its jobs on: how each bitmap came out and how many paths were
// problems of their own. The exit status and the last line that sums the run up come from here.
#ifndef BMPREPORT_RUN_TALLY_H
#define BMPREPORT_RUN_TALLY_H

#include <cstdint>
#include <string>

namespace bmpreport {

// How a bitmap came out: its check line's verdict, or, for a report, kOk when it was made in full
// and put where it goes and kFailed when it got an error line or could not be written.
enum class Outcome { kOk, kWarning, kError, kFailed };

class RunTally {
public:
    // check: the run writes check lines; failOnWarning: a warning fails it too.
    RunTally(bool check, bool failOnWarning) : check_(check), failOnWarning_(failOnWarning) {}

    void CountBitmap(Outcome outcome);
    // A path that is no bitmap: a folder not walked, a list that could not be read.
    void CountProblem() { ++problems_; }

    // Bitmaps and problems, all that was told.
    uint64_t Told() const { return bitmaps_ + problems_; }
    int ExitStatus() const;
    // The line that sums up a run that told more than one thing, one of them not ok; empty
    // when there is none. Without the program's name and the newline. A check counts each
    // verdict: "91 bitmaps: 60 ok, 13 warnings, 12 errors, 6 failed".
    std::string Summary() const;

private:
    bool Fails(Outcome outcome) const;
    uint64_t CountOf(Outcome outcome) const;

    bool check_;
    bool failOnWarning_;
    uint64_t bitmaps_ = 0;
    uint64_t counts_[4] = {};  // by Outcome
    uint64_t problems_ = 0;
};

}  // namespace bmpreport

#endif

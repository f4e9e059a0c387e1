/*
 * Turns counts of bitmap outcomes and other problems into a run's exit status and closing line.
 * Counting comes first: both results are worked out afresh from the counters at each call, so a
 * call made early covers only what was counted until then. Nothing here locks.
 */
#include "RunTally.h"

#include "ExitStatus.h"

namespace bmpreport {

void RunTally::CountBitmap(Outcome outcome) {
    ++bitmaps_;
    // The enumerator is the index, so a fifth Outcome needs a larger counts_.
    ++counts_[static_cast<int>(outcome)];
}

bool RunTally::Fails(Outcome outcome) const {
    switch (outcome) {
        case Outcome::kOk: return false;
        // Without check_, failOnWarning_ has no effect.
        case Outcome::kWarning: return check_ && failOnWarning_;
        case Outcome::kError: return check_;
        case Outcome::kFailed: return true;
    }
    return true;
}

int RunTally::ExitStatus() const {
    // A problem fails the run whether or not it checks.
    if (problems_ > 0) return kExitFailed;
    for (const Outcome outcome : {Outcome::kWarning, Outcome::kError, Outcome::kFailed}) {
        if (CountOf(outcome) > 0 && Fails(outcome)) return kExitFailed;
    }
    return kExitOk;
}

namespace {

// "1 error", "2 errors"; a word without a plural given stays as it is.
std::string Count(uint64_t count, const char* one, const char* plural) {
    // Zero takes the plural: "0 errors".
    return std::to_string(count) + " " + (count == 1 || *plural == 0 ? one : plural);
}

}  // namespace

uint64_t RunTally::CountOf(Outcome outcome) const { return counts_[static_cast<int>(outcome)]; }

std::string RunTally::Summary() const {
    if (Told() < 2) return "";
    std::string summary;
    if (check_) {
        // Every verdict, as the check lines say them: warnings that pass are told too.
        if (CountOf(Outcome::kOk) == bitmaps_ && problems_ == 0) return "";
        summary = Count(bitmaps_, "bitmap", "bitmaps") + ": " +
                  Count(CountOf(Outcome::kOk), "ok", "") + ", " +
                  Count(CountOf(Outcome::kWarning), "warning", "warnings") + ", " +
                  Count(CountOf(Outcome::kError), "error", "errors") + ", " +
                  Count(CountOf(Outcome::kFailed), "failed", "");
    } else {
        const uint64_t failed = CountOf(Outcome::kFailed);
        if (failed + problems_ == 0) return "";
        // With problems alone this still leads: "0 of 5 bitmaps failed; 1 other problem".
        summary = std::to_string(failed) + " of " + std::to_string(bitmaps_) + " bitmaps failed";
    }
    if (problems_ > 0) summary += "; " + Count(problems_, "other problem", "other problems");
    return summary;
}

}  // namespace bmpreport

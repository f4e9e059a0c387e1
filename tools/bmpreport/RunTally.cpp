#include "RunTally.h"

#include "ExitStatus.h"

namespace bmpreport {

void RunTally::CountBitmap(Outcome outcome) {
    ++bitmaps_;
    ++counts_[static_cast<int>(outcome)];
}

bool RunTally::Fails(Outcome outcome) const {
    switch (outcome) {
        case Outcome::kOk: return false;
        case Outcome::kWarning: return check_ && failOnWarning_;
        case Outcome::kError: return check_;
        case Outcome::kFailed: return true;
    }
    return true;
}

int RunTally::ExitStatus() const {
    if (problems_ > 0) return kExitFailed;
    for (const Outcome outcome : {Outcome::kWarning, Outcome::kError, Outcome::kFailed}) {
        if (counts_[static_cast<int>(outcome)] > 0 && Fails(outcome)) return kExitFailed;
    }
    return kExitOk;
}

std::string RunTally::Summary() const {
    uint64_t failed = 0;
    for (const Outcome outcome : {Outcome::kWarning, Outcome::kError, Outcome::kFailed}) {
        if (Fails(outcome)) failed += counts_[static_cast<int>(outcome)];
    }
    if (failed + problems_ == 0 || Told() < 2) return "";
    std::string summary = std::to_string(failed) + " of " + std::to_string(bitmaps_) +
                          (check_ ? " bitmaps are not ok" : " bitmaps failed");
    if (problems_ > 0) {
        summary += "; " + std::to_string(problems_) +
                   (problems_ == 1 ? " other problem" : " other problems");
    }
    return summary;
}

}  // namespace bmpreport

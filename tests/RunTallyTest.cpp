// The counts behind a run's exit status and its last line.
#include "RunTally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bmpreport::Outcome;
using bmpreport::RunTally;

// Each case builds a new tally, feeds it bitmaps and then problems, and checks the count, the
// status and the last line together.
TEST(RunTally, StatusAndSummaryOfEachMixOfOutcomes) {
    const Outcome ok = Outcome::kOk, warning = Outcome::kWarning, error = Outcome::kError,
                  failed = Outcome::kFailed;
    const struct {
        bool check;
        bool failOnWarning;
        std::vector<Outcome> bitmaps;
        int problems;
        // The status is 1 for a failed bitmap, an error or any other problem. A warning alone
        // makes it 1 only when failOnWarning is set, and the summary's wording stays the same
        // either way.
        int status;
        // Empty when nothing went wrong or only one thing was told. With one ok bitmap and one
        // problem two things were told, so there is a sum: "0 of 1 bitmaps failed; 1 other
        // problem".
        std::string summary;
    } cases[] = {
        {false, false, {}, 0, 0, ""},
        {false, false, {ok, ok, ok}, 0, 0, ""},
        // One thing told needs no sum: its own line says it.
        {false, false, {failed}, 0, 1, ""},
        {false, false, {}, 1, 1, ""},
        {false, false, {ok, failed, failed}, 0, 1, "2 of 3 bitmaps failed"},
        {false, false, {ok}, 1, 1, "0 of 1 bitmaps failed; 1 other problem"},
        {false, false, {failed, ok}, 2, 1, "1 of 2 bitmaps failed; 2 other problems"},
        // A check counts each verdict, the warnings that pass too.
        {true, false, {ok, ok}, 0, 0, ""},
        {true, false, {failed}, 0, 1, ""},
        {true, false, {ok, warning}, 0, 0, "2 bitmaps: 1 ok, 1 warning, 0 errors, 0 failed"},
        {true, true, {ok, warning}, 0, 1, "2 bitmaps: 1 ok, 1 warning, 0 errors, 0 failed"},
        {true, false, {ok, error, warning, failed}, 0, 1,
         "4 bitmaps: 1 ok, 1 warning, 1 error, 1 failed"},
        {true, false, {error, warning, ok, error, warning, failed, failed, error}, 0, 1,
         "8 bitmaps: 1 ok, 2 warnings, 3 errors, 2 failed"},
        {true, false, {ok}, 1, 1, "1 bitmap: 1 ok, 0 warnings, 0 errors, 0 failed; 1 other problem"},
        {true, false, {}, 2, 1,
         "0 bitmaps: 0 ok, 0 warnings, 0 errors, 0 failed; 2 other problems"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "check " << c.check << ", fail on warning "
                                          << c.failOnWarning << ", " << c.bitmaps.size()
                                          << " bitmaps, " << c.problems << " problems");
        RunTally tally(c.check, c.failOnWarning);
        for (const Outcome outcome : c.bitmaps) tally.CountBitmap(outcome);
        for (int i = 0; i < c.problems; ++i) tally.CountProblem();
        // Ok bitmaps count as told too, and so do problems: the case of two bitmaps and two
        // problems gives 4.
        EXPECT_EQ(tally.Told(), c.bitmaps.size() + static_cast<std::size_t>(c.problems));
        EXPECT_EQ(tally.ExitStatus(), c.status);
        EXPECT_EQ(tally.Summary(), c.summary);
    }
}

}  // namespace

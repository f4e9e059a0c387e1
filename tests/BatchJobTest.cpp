// A job of a run alone: where the producer sends its report, and what a worker makes of it.
#include "BatchJob.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "support/BitmapBuilder.h"

namespace {

using bmpreport::Arguments;
using bmpreport::Format;
using bmpreport::Input;
using bmpreport::Job;
using bmpreport::JoinPath;
using bmpreport::Outcome;
using bmpreport::RunSettings;

// Leaves isBitmap at its default, which ProblemInput below has to turn off.
Input BitmapInput(const std::string& path, const std::string& reportName) {
    Input input;
    input.path = path;
    input.reportName = reportName;
    return input;
}

// A path that is no bitmap, and what is told of it.
Input ProblemInput(const std::string& problem) {
    Input input;
    input.isBitmap = false;
    input.problem = problem;
    return input;
}

TEST(BatchJob, EachReportGoesBelowTheReportFolderAsItsNameSays) {
    // Built with JoinPath, as the expected paths are, so the test does not depend on which
    // separator it puts in.
    const std::string below = JoinPath(JoinPath("scans", "2024"), "a.bmp");
    const struct {
        bool toFolder;
        Format format;
        std::string reportName;
        std::string path, folder, name;  // of the job's report; path empty: standard output
    } cases[] = {
        {false, Format::kText, "a.bmp", "", "", ""},
        {true, Format::kText, "a.bmp", JoinPath("out", "a.bmp.txt"), "", "a.bmp.txt"},
        {true, Format::kJson, "a.bmp", JoinPath("out", "a.bmp.json"), "", "a.bmp.json"},
        {true, Format::kCsv, below, JoinPath("out", below + ".csv"),
         JoinPath(JoinPath("scans", "2024"), ""), "a.bmp.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reportName);
        Arguments arguments;
        arguments.toFolder = c.toFolder;
        arguments.outputFolder = "out";
        arguments.format = c.format;
        const RunSettings run(arguments);
        Job job;
        // A job is used again for later inputs, so preparing it must overwrite the old path. In
        // the first case the path has to become empty, or a report meant for standard output would
        // go to the previous job's file.
        job.reportPath = "left from the job before";
        bmpreport::PrepareJob(run, job, BitmapInput("in.bmp", c.reportName));
        EXPECT_EQ(job.reportPath, c.path);
        // Without an output folder the other two fields are not compared, and the empty strings in
        // the table say nothing about them.
        if (c.toFolder) {
            // Relative to the output folder: the path starts with "out", the folder does not.
            EXPECT_EQ(job.reportFolder, c.folder);
            EXPECT_EQ(job.reportName, c.name);
        }
    }
    // A problem has no report.
    Arguments arguments;
    // A folder is asked for, so the empty path below comes from the input being a problem and not
    // from the settings.
    arguments.toFolder = true;
    arguments.outputFolder = "out";
    const RunSettings run(arguments);
    Job job;
    bmpreport::PrepareJob(run, job, ProblemInput("folder: Is a directory (use -r to walk it)"));
    EXPECT_EQ(job.reportPath, "");
}

TEST(BatchJob, AWorkerRendersAndJudgesEachBitmap) {
    qbs_test::TempDir dir;
    qbs_test::Bitmap bitmap = qbs_test::SolidBitmap(2, 2, 24, 10, 20, 30);
    qbs_test::WriteFile(dir.File("ok.bmp"), bitmap.Bytes());
    bitmap.reserved1 = 7;  // a warning
    qbs_test::WriteFile(dir.File("warned.bmp"), bitmap.Bytes());
    // Taken back so that the plane count alone makes odd.bmp an error.
    bitmap.reserved1 = 0;
    bitmap.colorPlanes = 2;  // an error
    qbs_test::WriteFile(dir.File("odd.bmp"), bitmap.Bytes());
    const std::string ok = dir.File("ok.bmp"), missing = dir.File("missing.bmp");

    // The rows for the missing file show who tells of a failure. Normally both the rendering and
    // the problem do; quiet empties the problem, and a check leaves it empty because its own line
    // already says so. The outcome is kFailed in all three.
    const struct {
        bool check;
        bool quiet;
        std::string path;
        Outcome outcome;
        std::string outputStart;  // of the rendering
        std::string problem;
    } cases[] = {
        {false, false, ok, Outcome::kOk, "\n=====", ""},
        {false, false, missing, Outcome::kFailed, "Error: Cannot open file '",
         missing + ": No such file or directory"},
        {false, true, missing, Outcome::kFailed, "Error: Cannot open file '", ""},
        // A check line tells its own failure.
        {true, false, ok, Outcome::kOk, ok + ": ok\n", ""},
        {true, false, dir.File("warned.bmp"), Outcome::kWarning, dir.File("warned.bmp") + ": warning: ", ""},
        {true, false, dir.File("odd.bmp"), Outcome::kError, dir.File("odd.bmp") + ": error: ", ""},
        {true, false, missing, Outcome::kFailed, missing + ": failed: ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Arguments arguments;
        arguments.check = c.check;
        arguments.quiet = c.quiet;
        const RunSettings run(arguments);
        Job job;
        bmpreport::PrepareJob(run, job, BitmapInput(c.path, "x"));
        bmpreport::FolderCache folders(nullptr, "");
        // Needs the job as PrepareJob left it, since the input reaches the worker only through the
        // job.
        bmpreport::ProcessJob(run, job, &folders);
        EXPECT_EQ(job.outcome, c.outcome);
        const std::string output(job.output.data(), job.output.size());
        // Tests the start only, as the rest varies with the report. An output shorter than the
        // expected start compares as unequal, so an empty one fails too.
        EXPECT_EQ(output.compare(0, c.outputStart.size(), c.outputStart), 0) << output;
        EXPECT_EQ(job.problem, c.problem);
    }

    // A path that was no bitmap tells its problem, which fails the run.
    Arguments arguments;
    const RunSettings run(arguments);
    Job job;
    // The problem must pass through both steps word for word, fail the job and render nothing.
    bmpreport::PrepareJob(run, job, ProblemInput("list:3: contains a NUL byte"));
    bmpreport::FolderCache folders(nullptr, "");
    bmpreport::ProcessJob(run, job, &folders);
    EXPECT_EQ(job.outcome, Outcome::kFailed);
    EXPECT_EQ(job.problem, "list:3: contains a NUL byte");
    EXPECT_EQ(job.output.size(), 0u);
}

}  // namespace

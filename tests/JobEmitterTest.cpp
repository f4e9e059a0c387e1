// The emitter alone: what each job leaves on standard output, on standard error and in the report
// folder, and how it is counted.
#include "JobEmitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TemporaryFiles.h"
#include "TestSupport.h"
#include "support/BitmapBuilder.h"

namespace {

using bmpreport::Arguments;
using bmpreport::Console;
using bmpreport::FolderCache;
using bmpreport::Input;
using bmpreport::Job;
using bmpreport::JobEmitter;
using bmpreport::RunSettings;

// What one call of EmitAll leaves behind. Line ends are folded in out but not in err, and status
// stays -1 until the tally's exit status replaces it.
struct Emitted {
    std::string out, err;
    int status = -1;
    std::string summary;
};

// Makes and hands on one job for each path (a path that starts with '!' is a problem with
// that text), as one run does.
Emitted EmitAll(const Arguments& arguments, const std::vector<std::string>& paths,
                const std::string& folder) {
    RunSettings run(arguments);
    bmpreport::FolderProblem problem;
    if (arguments.toFolder) {
        // Must come before the FolderCache below, which is built from run.reportFolder.
        run.reportFolder = bmpreport::OpenNamedFolder(arguments.outputFolder, &problem);
        bmpreport::PrepareTemporaryFiles();
    }
    Emitted emitted;
    // The captures open before the console exists, and the inner scope destroys emitter and
    // console before Take is called, so whatever these write up to their end is in the captured
    // text.
    qbs_test::DescriptorCapture out(1), err(2);
    {
        Console console(false, false);
        JobEmitter emitter(run, console);
        FolderCache folders(run.reportFolder, arguments.outputFolder);
        for (const std::string& path : paths) {
            Input input;
            // "!list: No such file" becomes the problem "list: No such file", with isBitmap false,
            // which keeps it out of the count of bitmaps.
            if (path[0] == '!') {
                input.isBitmap = false;
                input.problem = path.substr(1);
            } else {
                // No separator is added here, so folder must bring its own. The report name stays
                // the bare path, which lets two inputs claim the same report.
                input.path = folder + path;
                input.reportName = path;
            }
            Job job;
            bmpreport::PrepareJob(run, job, std::move(input));
            // Each job is prepared, processed and emitted before the next is made, so the order of
            // paths is the order of output without any threads.
            bmpreport::ProcessJob(run, job, &folders);
            emitter.Emit(job);
        }
        console.Flush();
        emitted.status = emitter.tally().ExitStatus();
        emitted.summary = emitter.tally().Summary();
    }
    emitted.out = qbs_test::FoldLineEnds(out.Take());
    emitted.err = err.Take();
    return emitted;
}

class Emitter : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__EMSCRIPTEN__)
        // A skip in SetUp returns before the bitmaps are written and keeps the test's body from
        // running.
        GTEST_SKIP() << "under node, standard streams are not the module's own";
#endif
        // The two bitmaps differ in size and colour, so swapped reports would show in the compared
        // text.
        qbs_test::WriteFile(dir_.File("a.bmp"), qbs_test::SolidBitmap(2, 2, 24, 1, 2, 3).Bytes());
        qbs_test::WriteFile(dir_.File("b.bmp"), qbs_test::SolidBitmap(3, 1, 24, 4, 5, 6).Bytes());
    }
    // The expected text comes from a run of its own with one bitmap and default arguments. The
    // tests therefore check where a report goes and in what order, not what it says.
    std::string Report(const std::string& name) {
        Arguments arguments;
        return EmitAll(arguments, {name}, dir_.File("")).out;
    }
    qbs_test::TempDir dir_;
};

TEST_F(Emitter, ReportsGoOutInOrderAndProblemsToStandardError) {
    Arguments arguments;
    const Emitted emitted =
        EmitAll(arguments, {"a.bmp", "missing.bmp", "!list: No such file", "b.bmp"}, dir_.File(""));
    // The failed bitmap leaves an error line in its place between the two reports, while the
    // system's reason goes to standard error. The listed problem appears on standard error alone.
    EXPECT_EQ(emitted.out, Report("a.bmp") + "Error: Cannot open file '" + dir_.File("missing.bmp") +
                               "'\n" + Report("b.bmp"));
    EXPECT_EQ(emitted.err, "bmpreport: " + dir_.File("missing.bmp") +
                               ": No such file or directory\nbmpreport: list: No such file\n");
    EXPECT_EQ(emitted.status, 1);
    // Of the four inputs three are bitmaps, one of them missing, and the fourth is the "!" entry:
    // 1 of 3, and 1 other.
    EXPECT_EQ(emitted.summary, "1 of 3 bitmaps failed; 1 other problem");
}

TEST_F(Emitter, TheFirstOfTwoBitmapsWithOneReportNameKeepsIt) {
    Arguments arguments;
    arguments.toFolder = true;
    arguments.outputFolder = dir_.File("out");
    // Both jobs claim a.bmp.txt. Refusing the second makes the exit status 1 although the bitmap
    // itself can be read.
    const Emitted emitted = EmitAll(arguments, {"a.bmp", "a.bmp"}, dir_.File(""));
    EXPECT_EQ(emitted.out, "");
    EXPECT_EQ(emitted.err, "bmpreport: will not overwrite just-created '" +
                               bmpreport::JoinPath(dir_.File("out"), "a.bmp.txt") + "' with the report of '" +
                               dir_.File("a.bmp") + "'\n");
    EXPECT_EQ(qbs_test::ReadReport(dir_.File("out/a.bmp.txt")), Report("a.bmp"));
    EXPECT_EQ(emitted.status, 1);
}

// The report of a bitmap that failed is its error line, put in place as every report is: a run
// over it still tells the failure, and a second bitmap with its name does not overwrite it.
TEST_F(Emitter, AnErrorLineIsAReportOfItsOwn) {
    Arguments arguments;
    arguments.toFolder = true;
    arguments.outputFolder = dir_.File("out");
    const std::string told =
        "bmpreport: " + dir_.File("missing.bmp") + ": No such file or directory\n";
    // Each pass is a run with its own settings and folder cache. The second finds the first one's
    // file in place, yet tells only the failure: a file counts as just-created within one run
    // only.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const Emitted emitted = EmitAll(arguments, {"missing.bmp"}, dir_.File(""));
        EXPECT_EQ(emitted.err, told);
        EXPECT_EQ(emitted.status, 1);
    }
    EXPECT_EQ(qbs_test::ReadReport(dir_.File("out/missing.bmp.txt")),
              "Error: Cannot open file '" + dir_.File("missing.bmp") + "'\n");

    // In a single run the second job meets the report made by the first. Its own failure line is
    // not told again; the refusal to overwrite stands in its place.
    const Emitted twice = EmitAll(arguments, {"missing.bmp", "missing.bmp"}, dir_.File(""));
    EXPECT_EQ(twice.err, told + "bmpreport: will not overwrite just-created '" +
                             bmpreport::JoinPath(dir_.File("out"), "missing.bmp.txt") + "' with the report of '" +
                             dir_.File("missing.bmp") + "'\n");
}

}  // namespace

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "BmpreportRun.h"
#include "Console.h"
#include "StandardStreams.h"
#include "ThreadStart.h"
#include "TwoPathForm.h"
#include "TestSupport.h"
#include "support/BitmapBuilder.h"

namespace {

namespace fs = std::filesystem;
using qbs_test::RunBmpreport;

// ok1.bmp, ok2.bmp: full reports; odd.bmp: a full report with an anomaly (a reserved field set);
// text.bmp: not a bitmap; folder/: a folder with one bitmap.
class Outcomes : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so the tests of this fixture
    // need no check of their own.
    void SetUp() override {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "under node, threads and standard streams are not the module's own";
#endif
        qbs_test::Bitmap bitmap = qbs_test::SolidBitmap(2, 2, 24, 10, 20, 30);
        qbs_test::WriteFile(dir_.File("ok1.bmp"), bitmap.Bytes());
        qbs_test::WriteFile(dir_.File("ok2.bmp"), bitmap.Bytes());
        // Set reserved fields are a warning, two color planes an error.
        bitmap.reserved1 = 7;
        qbs_test::WriteFile(dir_.File("warned.bmp"), bitmap.Bytes());
        // Cleared again so that odd.bmp deviates only in its plane count; otherwise it would carry
        // the warning as well as the error.
        bitmap.reserved1 = 0;
        bitmap.colorPlanes = 2;
        qbs_test::WriteFile(dir_.File("odd.bmp"), bitmap.Bytes());
        qbs_test::WriteFile(dir_.File("text.bmp"), std::string("plain text, no bitmap\n"));
        fs::create_directories(fs::u8path(dir_.File("folder")));
        // Still has two color planes: the -r case below must exit 0 with this file, since a report
        // that lists an error is not a failed bitmap.
        qbs_test::WriteFile(dir_.File("folder/in.bmp"), bitmap.Bytes());
        // A report that cannot be written: a folder stands where it goes.
        fs::create_directories(fs::u8path(dir_.File("blocked/ok2.bmp.txt")));
    }
    qbs_test::TempDir dir_;
};

TEST_F(Outcomes, EachKindOfFailureHasItsStatusAndSummary) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string errHas;  // "" for an empty standard error
        bool summary;        // the last line of standard error is this summary
        std::string summaryLine;
    } cases[] = {
        {{"ok1.bmp", "ok2.bmp", "odd.bmp"}, 0, "", false, ""},
        {{"-j", "1024", "ok1.bmp", "ok2.bmp"}, 0, "", false, ""},
        // Two paths and no option are the library's form, BITMAP REPORT: an option keeps both bitmaps.
        {{"--no-progress", "ok1.bmp", "missing.bmp"}, 1, "", true, "bmpreport: 1 of 2 bitmaps failed\n"},
        {{"ok1.bmp", "text.bmp", "missing.bmp"}, 1, "", true, "bmpreport: 2 of 3 bitmaps failed\n"},
        {{"-j", "1", "text.bmp", "ok1.bmp"}, 1, "", true, "bmpreport: 1 of 2 bitmaps failed\n"},
        // One bitmap: its reason, with no count.
        {{"missing.bmp"}, 1, "bmpreport: missing.bmp: No such file or directory\n", false, ""},
        {{"-q", "ok1.bmp", "missing.bmp"}, 1, "", false, ""},
        {{"--quiet", "text.bmp", "missing.bmp"}, 1, "", false, ""},
        // A path that is no bitmap is a problem of its own, not a failed bitmap.
        {{"-j", "2", "ok1.bmp", "folder"}, 1, "bmpreport: folder: Is a directory (use -r to walk it)\n",
         true, "bmpreport: 0 of 1 bitmaps failed; 1 other problem\n"},
        {{"-r", "ok1.bmp", "folder"}, 0, "", false, ""},
        {{"-r", "ok1.bmp", "no-such-folder/"}, 1, "", true, "bmpreport: 1 of 2 bitmaps failed\n"},
        {{"--check", "ok1.bmp", "ok2.bmp"}, 0, "", false, ""},
        {{"--check", "ok1.bmp", "odd.bmp"}, 1, "", true,
         "bmpreport: 2 bitmaps: 1 ok, 0 warnings, 1 error, 0 failed\n"},
        {{"--check", "-q", "ok1.bmp", "odd.bmp"}, 1, "", false, ""},
        // Warnings that pass are counted too.
        {{"--check", "ok1.bmp", "warned.bmp"}, 0, "", true,
         "bmpreport: 2 bitmaps: 1 ok, 1 warning, 0 errors, 0 failed\n"},
        {{"--check", "--fail-on", "warning", "ok1.bmp", "warned.bmp"}, 1, "", true,
         "bmpreport: 2 bitmaps: 1 ok, 1 warning, 0 errors, 0 failed\n"},
        {{"--check", "ok1.bmp", "text.bmp"}, 1, "", true,
         "bmpreport: 2 bitmaps: 1 ok, 0 warnings, 0 errors, 1 failed\n"},
        {{"--format", "json", "ok1.bmp", "odd.bmp"}, 0, "", false, ""},
        {{"--format", "csv", "ok1.bmp", "missing.bmp"}, 1, "", true, "bmpreport: 1 of 2 bitmaps failed\n"},
        {{"-o", "blocked", "ok1.bmp", "ok2.bmp"}, 1, "ok2.bmp.txt: ", true,
         "bmpreport: 1 of 2 bitmaps failed\n"},
        {{"--bogus", "ok1.bmp"}, 2, "bmpreport: unknown option '--bogus'\nUsage: ", false, ""},
        {{}, 2, "bmpreport: no bitmap given\n", false, ""},
    };
    for (const auto& c : cases) {
        const std::string shown = ::testing::PrintToString(c.args);
        const qbs_test::CommandRun run = RunBmpreport(c.args, dir_.File(""));
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
        if (c.errHas.empty() && !c.summary) EXPECT_EQ(run.err, "") << shown;
        if (!c.errHas.empty()) EXPECT_NE(run.err.find(c.errHas), std::string::npos) << shown << "\n" << run.err;
        const bool endsWithSummary =
            run.err.size() >= c.summaryLine.size() &&
            run.err.compare(run.err.size() - c.summaryLine.size(), c.summaryLine.size(), c.summaryLine) == 0;
        if (c.summary) EXPECT_TRUE(endsWithSummary) << shown << "\n" << run.err;
        if (!c.summary) {
            EXPECT_EQ(run.err.find(" bitmaps failed"), std::string::npos) << shown << "\n" << run.err;
            EXPECT_EQ(run.err.find(" bitmaps: "), std::string::npos) << shown << "\n" << run.err;
        }
    }
}

// A CSV report file is a table of its own, header row first; on standard output the header row
// comes once, before the first row.
TEST_F(Outcomes, EachCsvReportFileHoldsItsHeaderRow) {
    const qbs_test::CommandRun alone = RunBmpreport({"--format", "csv", "ok1.bmp"}, dir_.File(""));
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(alone.out.compare(0, 12, "path,status,"), 0) << alone.out;
    // One past the line end, so header includes its newline and headerEnd is where the data row
    // starts.
    const std::size_t headerEnd = alone.out.find('\n') + 1;
    const std::string header = alone.out.substr(0, headerEnd);
    EXPECT_EQ(alone.out.find('\n', headerEnd), alone.out.size() - 1) << "one row after the header";

    const qbs_test::CommandRun both =
        RunBmpreport({"--format", "csv", "ok1.bmp", "ok2.bmp"}, dir_.File(""));
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out.compare(0, header.size(), header), 0);
    // Searching from position 1 steps over the header just matched at 0; a hit would be a second
    // header row further down.
    EXPECT_EQ(both.out.find(header, 1), std::string::npos) << both.out;

    const qbs_test::CommandRun files =
        RunBmpreport({"--format", "csv", "-o", "tables", "ok1.bmp", "ok2.bmp"}, dir_.File(""));
    EXPECT_EQ(files.status, 0) << files.err;
    EXPECT_EQ(files.out, "");
    // The file takes the bitmap's name with .csv added, and its content must equal what the same
    // bitmap gives on standard output.
    EXPECT_EQ(qbs_test::ReadReport(dir_.File("tables/ok1.bmp.csv")), alone.out);
    const std::string second = qbs_test::ReadReport(dir_.File("tables/ok2.bmp.csv"));
    EXPECT_EQ(second.compare(0, header.size(), header), 0) << second;
}

// A thread that the system does not start makes the run smaller, never a failure: the same
// reports, nothing left behind, whichever start it is (the first worker, the emitter, a later
// worker). The system's refusal is injected, so that sanitizers, which need the address space
// that a real limit would take, can run it.
TEST(Threads, AStartRefusedMakesTheRunSmaller) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "under node, threads and standard streams are not the module's own";
#endif
    qbs_test::TempDir dir;
    std::string list;
    // Enough for the run to take on threads, which it does once it has lasted 4 ms.
    for (int i = 0; i < 600; ++i) {
        const std::string name = "in/" + std::to_string(i) + ".bmp";
        fs::create_directories(fs::u8path(dir.File("in")));
        qbs_test::WriteFile(dir.File(name),
                            qbs_test::SolidBitmap(2, 1 + i % 3, 24, static_cast<uint8_t>(i), 2, 3).Bytes());
        list += name + "\n";
    }
    qbs_test::WriteFile(dir.File("list"), list);
    const qbs_test::CommandRun serial =
        RunBmpreport({"-j", "1", "-o", "serial", "--files-from", "list"}, dir.File(""));
    ASSERT_EQ(serial.status, 0) << serial.err;
    for (const int starts : {0, 1, 2, 3}) {
        SCOPED_TRACE(starts);
        const std::string out = "out" + std::to_string(starts);
        bmpreport::LimitThreadStarts(starts);
        const qbs_test::CommandRun run = RunBmpreport({"-j", "4", "-o", out, "--files-from", "list"},
                                                      dir.File(""));
        // Every start allowed was taken: the run did try more.
        EXPECT_EQ(bmpreport::LimitThreadStarts(-1), 0);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        std::size_t reports = 0;
        for (const auto& entry : fs::directory_iterator(fs::u8path(dir.File(out)))) {
            const std::string name = entry.path().filename().u8string();
            EXPECT_EQ(qbs_test::ReadFile(entry.path().u8string()),
                      qbs_test::ReadFile(dir.File("serial/" + name)))
                << name;
            ++reports;
        }
        EXPECT_EQ(reports, 600u);  // and no temporary file
    }
}

// One large picture alone is decoded on the threads the run may have, which the library starts
// for it, and its record is the one of one thread; a small picture starts none, and the run's
// threads end with the run.
TEST(Threads, ALargePictureAloneTakesTheRunsThreadsWithTheRecordOfOne) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "under node, threads and standard streams are not the module's own";
#endif
    qbs_test::TempDir dir;
    qbs_test::WriteFile(dir.File("small.bmp"), qbs_test::NoiseBitmap(30, 20, 24).Bytes());
    qbs_test::WriteFile(dir.File("large.bmp"), qbs_test::NoiseBitmap(1500, 1500, 32).Bytes());
    const int before = qbs_test::LibraryDecodeThreads();
    const qbs_test::CommandRun small = RunBmpreport({"--format", "json", "-j", "4", "small.bmp"}, dir.File(""));
    EXPECT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(qbs_test::LibraryDecodeThreads(), before);
    const qbs_test::CommandRun one = RunBmpreport({"--format", "json", "-j", "1", "large.bmp"}, dir.File(""));
    const qbs_test::CommandRun four = RunBmpreport({"--format", "json", "-j", "4", "large.bmp"}, dir.File(""));
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(four.out, one.out);
#if defined(__linux__)
    EXPECT_EQ(qbs_test::LibraryDecodeThreads(), before) << "the run's options ended their threads";
#endif
}

TEST(TwoPathForm, TheSystemsNamesOfTheRunsOwnDescriptors) {
    const struct {
        const char* path;
        int fd;
    } cases[] = {
#if defined(_WIN32)
        {"/dev/stdout", -1},
#else
        {"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/0", 0}, {"/dev/fd/12", 12},
        {"/dev/fd/999999999", 999999999},
#endif
        {"/dev/stdin", -1},  {"/dev/fd/", -1},     {"/dev/fd/1x", -1}, {"/dev/fd/-1", -1},
        {"/dev/fd/1/", -1},  {"/dev/fd/+1", -1},   {"dev/stdout", -1}, {"/dev/stdout/", -1},
        {"/dev/fd/9999999999", -1}, {"/proc/self/fd/1", -1}, {"report.txt", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(bmpreport::OwnDescriptorNamed(c.path), c.fd) << c.path;
}

// The option --progress is given in each run, so an empty standard error shows that the number of
// bitmaps decides, not the option. The runs vary -j, -r, --check and -o; the folder one holds a
// single bitmap, so walking it must count as one too.
TEST(Progress, NeverShownForOneBitmap) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "under node, threads and standard streams are not the module's own";
#endif
    qbs_test::TempDir dir;
    const std::vector<uint8_t> bitmap = qbs_test::SolidBitmap(2, 2, 24, 1, 2, 3).Bytes();
    fs::create_directories(fs::u8path(dir.File("one")));
    fs::create_directories(fs::u8path(dir.File("two")));
    qbs_test::WriteFile(dir.File("a.bmp"), bitmap);
    qbs_test::WriteFile(dir.File("one/a.bmp"), bitmap);
    qbs_test::WriteFile(dir.File("two/a.bmp"), bitmap);
    qbs_test::WriteFile(dir.File("two/b.bmp"), bitmap);
    const std::vector<std::string> single[] = {
        {"--progress", "a.bmp"},
        {"--progress", "-j", "4", "a.bmp"},
        {"--progress", "-r", "one"},
        {"--progress", "-r", "-j", "1", "one"},
        {"--progress", "-r", "-j", "4", "one"},
        {"--progress", "--check", "a.bmp"},
        {"--progress", "-o", "out", "a.bmp"},
    };
    for (const std::vector<std::string>& args : single) {
        const qbs_test::CommandRun run = RunBmpreport(args, dir.File(""));
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(args);
        EXPECT_EQ(run.err, "") << ::testing::PrintToString(args);
    }
    // Two are enough for it, and it is erased at the end: the last bytes blank it out.
    const qbs_test::CommandRun two = RunBmpreport({"--progress", "-j", "1", "a.bmp", "one/a.bmp"},
                                                  dir.File(""));
    EXPECT_EQ(two.status, 0);
    // The carriage return and "bmpreport: " make 12 characters; returning to column 0 first lets
    // the line be drawn over itself.
    EXPECT_EQ(two.err.compare(0, 12, "\rbmpreport: "), 0) << two.err;
    EXPECT_NE(two.err.find(" of 2 bitmaps ("), std::string::npos) << two.err;
    ASSERT_GE(two.err.size(), 2u);
    EXPECT_EQ(two.err.back(), '\r');
    EXPECT_EQ(two.err[two.err.size() - 2], ' ');
}

// A walk or a list is counted only as it is read: no total before its end.
TEST(Progress, AWalkOrAListShowsWhatIsFoundSoFar) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "under node, threads and standard streams are not the module's own";
#endif
    qbs_test::TempDir dir;
    const std::vector<uint8_t> bitmap = qbs_test::SolidBitmap(2, 2, 24, 1, 2, 3).Bytes();
    fs::create_directories(fs::u8path(dir.File("two")));
    qbs_test::WriteFile(dir.File("two/a.bmp"), bitmap);
    qbs_test::WriteFile(dir.File("two/b.bmp"), bitmap);
    qbs_test::WriteFile(dir.File("list"), std::string("two/a.bmp\ntwo/b.bmp\n"));
    const std::vector<std::string> cases[] = {
        {"--progress", "-j", "1", "-r", "two"},
        {"--progress", "-j", "1", "--files-from", "list"},
    };
    for (const std::vector<std::string>& args : cases) {
        const std::string shown = ::testing::PrintToString(args);
        const qbs_test::CommandRun run = RunBmpreport(args, dir.File(""));
        EXPECT_EQ(run.status, 0) << shown;
        EXPECT_EQ(run.err.compare(0, 12, "\rbmpreport: "), 0) << shown << run.err;
        EXPECT_NE(run.err.find(" found so far"), std::string::npos) << shown << run.err;
        // With one bitmap found and the source not yet read to its end, a total of 1 would be
        // premature; this catches it being shown.
        EXPECT_EQ(run.err.find(" of 1 "), std::string::npos) << shown << run.err;
    }
}

// Fewer than two found gives an empty line, final or not. With a final total, the rate and time
// left appear only in rows where something is done and time has passed. The time left uses the
// unrounded rate: 1 done in 2 s is 0.5/s, printed as 0/s, and the 2 remaining take 2 / 0.5 = 4 s.
// For 250 of 1000 in 5 s, the rate is 50/s and 750 / 50 = 15 s remain.
TEST(Progress, CountsOfWhatIsKnownUntilTheTotalIsFinal) {
    const struct {
        uint64_t done, found;
        bool final;
        double elapsed;
        std::string line;
    } cases[] = {
        {0, 0, false, 0, ""},
        {0, 1, false, 0, ""},
        {1, 1, false, 2, ""},
        {0, 1, true, 0, ""},
        {1, 1, true, 1, ""},
        {0, 2, false, 0, "bmpreport: 0 done, 2 found so far, 0/s"},
        {40, 900, false, 2, "bmpreport: 40 done, 900 found so far, 20/s"},
        {0, 2, true, 0.5, "bmpreport: 0 of 2 bitmaps (0%)"},
        {1, 3, true, 0, "bmpreport: 1 of 3 bitmaps (33%)"},
        {1, 3, true, 2, "bmpreport: 1 of 3 bitmaps (33%), 0/s, 4 s left"},
        {250, 1000, true, 5, "bmpreport: 250 of 1000 bitmaps (25%), 50/s, 15 s left"},
        // The share is never rounded up to all.
        {999, 1000, true, 10, "bmpreport: 999 of 1000 bitmaps (99%), 100/s, 0 s left"},
        {1000, 1000, true, 10, "bmpreport: 1000 of 1000 bitmaps (100%), 100/s, 0 s left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bmpreport::ProgressLine(c.done, c.found, c.final, c.elapsed), c.line)
            << c.done << " " << c.found << " " << c.final;
    }
}

#if !defined(_WIN32)
// Each closed standard descriptor is open on the null device afterwards, so that the next file
// opened never takes its number.
TEST(StandardStreams, ClosedOnesAreReopenedOnTheNullDevice) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "under node, threads and standard streams are not the module's own";
#endif
    struct stat null;
    ASSERT_EQ(stat("/dev/null", &null), 0);
    // Each descriptor is closed in a child process, which leaves the test program's own streams
    // open.
    for (int closed = 0; closed <= 2; ++closed) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(closed);
            bmpreport::ReopenClosedStandardStreams();
            struct stat status;
            const bool onNull = fstat(closed, &status) == 0 && S_ISCHR(status.st_mode) &&
                                status.st_rdev == null.st_rdev;
            // Standard input has to be reopened for reading and the two outputs for writing; the
            // wrong mode would make later reads or writes fail.
            const int mode = fcntl(closed, F_GETFL) & O_ACCMODE;
            // Leaving through _exit skips exit handlers and the flushing of buffers copied from
            // the parent, which could print its pending text twice. The exit code carries the
            // verdict, since a failed expectation in the child would not reach the parent.
            _exit(onNull && mode == (closed == 0 ? O_RDONLY : O_WRONLY) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "descriptor " << closed;
    }
}

// A diagnostic is one line whatever the name holds.
TEST(ProblemLines, ShowNamesWithEscapes) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "under node, threads and standard streams are not the module's own";
#endif
    qbs_test::TempDir dir;
    fs::create_directories(fs::u8path(dir.File("d\nx")));
    const qbs_test::CommandRun walk = RunBmpreport({"-r", "d\nx"}, dir.File(""));
    EXPECT_EQ(walk.status, 1);
    // The doubled backslash is one character in the output: the newline in the name appears as a
    // backslash and an n.
    const std::string start = "bmpreport: d\\nx: ";
    EXPECT_EQ(walk.err.compare(0, start.size(), start), 0) << walk.err;
    EXPECT_EQ(walk.err.find('\n'), walk.err.size() - 1) << walk.err;
    // The dot ends the hexadecimal escape, so the name holds the single byte 0x1B, which must come
    // back as four printable characters.
    const qbs_test::CommandRun missing = RunBmpreport({"gone\x1b.bmp"}, dir.File(""));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "bmpreport: gone\\x1b.bmp: No such file or directory\n");
}
#endif

}  // namespace

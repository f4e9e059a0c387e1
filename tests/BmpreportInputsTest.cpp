/*
 * Checks which names count as bitmaps, where their reports go, and in what order inputs are found.
 * The naming functions are called directly; the mirroring tests run the whole command inside a
 * small tree and then list the files it left; the link test collects what ProduceInputs hands to
 * its callback; and the path list test reads records from a temporary file through its descriptor.
 * Tests that touch the disk build their own files first, and relative paths in the mirroring runs
 * count from the tree's work folder.
 */
#include "Inputs.h"
#include "PathList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BmpreportRun.h"
#include "TestSupport.h"
#include "support/BitmapBuilder.h"

namespace {

namespace fs = std::filesystem;
using qbs_test::FileExists;
using qbs_test::RunBmpreport;
using qbs_test::TempDir;

// The last extension decides, so "a.bmp.txt" is no bitmap, and at least one character must stand
// before it: "..bmp" passes because a dot precedes ".bmp".
TEST(Inputs, BitmapExtensionsAnyCaseAfterANameOfTheirOwn) {
    const struct {
        const char* name;
        bool bitmap;
    } cases[] = {
        {"a.bmp", true},   {"photo.BMP", true}, {"x.Dib", true},    {"scan.rle", true},
        {"a.b.bmp", true}, {"..bmp", true},     {"a bmp.bmp", true},
        // An extension alone is a hidden file's name, not a bitmap's.
        {".bmp", false},   {".BMP", false},     {".dib", false},    {".rle", false},
        {"bmp", false},    {"a.bmpx", false},   {"a.bm", false},    {"a.png", false},
        {"a_bmp", false},  {"", false},         {"a.bmp.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bmpreport::HasBitmapExtension(c.name), c.bitmap) << c.name;
}

// The name is the last part of the path, with trailing slashes ignored. A path that ends in ".."
// gives an empty name, so joining it to the report folder can't climb out of that folder.
TEST(Inputs, ReportNamesStayInsideTheReportFolder) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"a.bmp", "a.bmp"},
        {"scans/a.bmp", "a.bmp"},
        {"../scans/a.bmp", "a.bmp"},
        {"/data/scans/a.bmp", "a.bmp"},
        {"scans", "scans"},
        {"scans/", "scans"},
        {"scans//", "scans"},
        {"../scans", "scans"},
        {"../../scans/", "scans"},
        {"/data/scans", "scans"},
        {"./scans", "scans"},
        // Nothing of their own to name the reports by: the reports go straight into the folder.
        {".", ""},
        {"..", ""},
        {"../..", ""},
        {"scans/..", ""},
        {"/", ""},
        {"", ""},
#if defined(_WIN32)
        {"C:\\data\\scans", "scans"},
        {"..\\scans", "scans"},
        {"C:scans", "scans"},
        {"C:", ""},
        {"C:\\", ""},
#endif
    };
    for (const auto& c : cases) {
        // Files and folders are named by two functions, and both must give the same answer for
        // each row.
        EXPECT_EQ(bmpreport::FileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(bmpreport::FolderLabelOf(c.path), c.name) << c.path;
    }
}

// A small tree: ROOT/scans/a.bmp and ROOT/scans/sub/b.bmp, run from ROOT/work.
class Mirroring : public ::testing::Test {
protected:
    // Runs before each test on a new fixture, so no test sees the reports of another.
    void SetUp() override {
        // One small bitmap serves for both files, since these tests look at report names and not
        // at their contents.
        const std::vector<uint8_t> bitmap = qbs_test::SolidBitmap(2, 2, 24, 10, 20, 30).Bytes();
        // Creates scans and sub in one call, before the bitmaps are written into them. u8path
        // reads the name as UTF-8, where a plain path would take the system's own encoding on
        // Windows.
        fs::create_directories(fs::u8path(dir_.File("scans/sub")));
        // Starts empty and is the current folder of the runs, so "../scans" finds the bitmaps and
        // "out" lands in work.
        fs::create_directories(fs::u8path(dir_.File("work")));
        qbs_test::WriteFile(dir_.File("scans/a.bmp"), bitmap);
        qbs_test::WriteFile(dir_.File("scans/sub/b.bmp"), bitmap);
    }
    std::string Root(const std::string& name) const { return dir_.File(name); }
    std::string Work() const { return dir_.File("work"); }

    // Every file below the folder, relative to it, with '/' between the parts.
    std::vector<std::string> FilesBelow(const std::string& folder) const {
        std::vector<std::string> files;
        // Throws if the folder doesn't exist, so a run that never made its report folder fails the
        // test here.
        for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(folder))) {
            // Folders themselves are left out, so an empty one doesn't show in the list.
            if (!entry.is_regular_file()) continue;
            const auto relative = fs::relative(entry.path(), fs::u8path(folder)).generic_u8string();
            // Copied by iterators because generic_u8string gives a std::string in C++17 but a
            // std::u8string in C++20; this compiles with both.
            files.emplace_back(relative.begin(), relative.end());
        }
        // Directory iteration has no set order. Sorting makes the lists comparable, and the
        // expected ones must be written in the same byte order.
        std::sort(files.begin(), files.end());
        return files;
    }

    TempDir dir_;
};

// A walked folder puts its own last name before the relative path: "../scans/sub" gives
// "sub/b.bmp.txt". "../scans/sub/.." has no name of its own, so its reports go straight into out,
// without "scans/".
TEST_F(Mirroring, AFolderIsMirroredBelowTheReportFolderUnderItsOwnName) {
    const std::vector<std::string> mirrored{"scans/a.bmp.txt", "scans/sub/b.bmp.txt"};
    const struct {
        std::vector<std::string> args;
        // Relative to the report folder, and sorted as FilesBelow returns them.
        std::vector<std::string> reports;
    } cases[] = {
        {{"-r", "-o", "out", "../scans"}, mirrored},
        {{"-r", "-o", "out", "../scans/"}, mirrored},
        {{"-r", "-o", "out/", "../work/../scans"}, mirrored},
        {{"-r", "-o", "out", Root("scans")}, mirrored},
        {{"-r", "-o", "out", "../scans/sub"}, {"sub/b.bmp.txt"}},
        // A bitmap named on its own gets its file name.
        {{"-o", "out", "../scans/sub/b.bmp"}, {"b.bmp.txt"}},
        {{"-o", "out", Root("scans/a.bmp")}, {"a.bmp.txt"}},
        {{"-r", "-o", "out", "../scans/sub/.."}, {"a.bmp.txt", "sub/b.bmp.txt"}},
        {{"-r", "--format", "json", "-o", "out", "../scans"},
         {"scans/a.bmp.json", "scans/sub/b.bmp.json"}},
    };
    for (const auto& c : cases) {
        const std::string shown = ::testing::PrintToString(c.args);
        // Reports left by the row before would collide with this row's or turn up in its list.
        fs::remove_all(fs::u8path(Root("work/out")));
        const qbs_test::CommandRun run = RunBmpreport(c.args, Work());
        EXPECT_EQ(run.status, 0) << shown << "\n" << run.err;
        // A run without failures is silent here: no progress and no summary.
        EXPECT_EQ(run.err, "") << shown;
        EXPECT_EQ(FilesBelow(Root("work/out")), c.reports) << shown;
        // Nothing beside the bitmaps or elsewhere in the tree.
        EXPECT_EQ(FilesBelow(Root("scans")), (std::vector<std::string>{"a.bmp", "sub/b.bmp"})) << shown;
        // The row's reports with "out/" before them must be all that work holds, so a report
        // written beside the folder would show. The shared prefix keeps the list sorted.
        EXPECT_EQ(FilesBelow(Work()), [&] {
            std::vector<std::string> files;
            for (const std::string& report : c.reports) files.push_back("out/" + report);
            return files;
        }()) << shown;
    }
}

TEST_F(Mirroring, AFolderGivenTwiceCollidesAndKeepsTheFirstReports) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "under node, threads and standard streams are not the module's own";
#endif
    // Two walks over two bitmaps make four inputs. The second walk leads to the same two report
    // names, which are taken by then.
    const qbs_test::CommandRun run = RunBmpreport({"-r", "-o", "out", "../scans", "../scans"}, Work());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FilesBelow(Root("work/out")),
              (std::vector<std::string>{"scans/a.bmp.txt", "scans/sub/b.bmp.txt"}));
    // One problem line for each bitmap of the second walk, then the summary.
    std::size_t collisions = 0;
    // Counts the refusals by searching on from one character after each hit.
    for (std::size_t at = run.err.find("will not overwrite just-created"); at != std::string::npos;
         at = run.err.find("will not overwrite just-created", at + 1)) {
        ++collisions;
    }
    EXPECT_EQ(collisions, 2u) << run.err;
    // The total counts both walks, 2 + 2, although only two different bitmaps exist.
    EXPECT_NE(run.err.find("bmpreport: 2 of 4 bitmaps failed\n"), std::string::npos) << run.err;
    // Two spellings of one folder are the same folder.
    const qbs_test::CommandRun twice = RunBmpreport({"-q", "-r", "-o", "out2", "../scans", Root("scans")}, Work());
    // The relative and the absolute path both end in "scans", so the report names clash again.
    // out2 is new, so the clash comes from this run alone, and with -q the test relies on the
    // status and the files.
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(FilesBelow(Root("work/out2")),
              (std::vector<std::string>{"scans/a.bmp.txt", "scans/sub/b.bmp.txt"}));
}

#if !defined(_WIN32)
// With -L every file and folder is reported once, under the first path that reaches it: a chain
// of folders each with two links to the next gives each bitmap once, not once a path (2^depth).
TEST(Inputs, WithLinksFollowedEachFileAndFolderComesOnce) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "under node, links are the host's";
#endif
    TempDir dir;
    // Nine folders, l0 to l8. With two links at each of eight steps, l8 can be reached by 2^8 =
    // 256 paths.
    constexpr int kDepth = 8;
    const std::vector<uint8_t> bitmap = qbs_test::SolidBitmap(1, 1, 24, 1, 2, 3).Bytes();
    for (int level = 0; level <= kDepth; ++level) {
        const std::string folder = dir.File("l" + std::to_string(level));
        fs::create_directories(fs::u8path(folder));
        qbs_test::WriteFile(folder + "/x.bmp", bitmap);
        // The last folder has nothing below it to link to.
        if (level == kDepth) break;
        for (const char* link : {"/a", "/b"}) {
            // A relative target counts from the folder that holds the link, so l0/a leads to l1
            // beside l0. That folder is made only in the next round, which a symbolic link allows.
            fs::create_directory_symlink("../l" + std::to_string(level + 1), fs::u8path(folder + link));
        }
    }
    // And a link to a file already reached, and one back up, which is a cycle.
    fs::create_symlink("x.bmp", fs::u8path(dir.File("l0/y.bmp")));
    // The walk reaches l3 as l0/a/a/a, and this link leads back to l0, which it is still inside.
    fs::create_directory_symlink("../l0", fs::u8path(dir.File("l3/up")));
    // Walks from l0 and returns, in the order handed over, the path of each bitmap and the text of
    // each problem.
    const auto walk = [&](bool follow) {
        bmpreport::Arguments arguments;
        arguments.recursive = true;
        arguments.followLinks = follow;
        arguments.paths = {dir.File("l0")};
        std::vector<std::string> told;
        bmpreport::ProduceInputs(
            arguments,
            [&](bmpreport::Input&& input) {
                const std::string& what = input.isBitmap ? input.path : input.problem;
                // Cuts off the temporary folder's path, separator included, so the results can be
                // compared with fixed names. Problem texts must start with the path for this to
                // work.
                told.push_back(what.substr(dir.File("").size()));
            },
            [](bool) {});
        return told;
    };
    // Depth first, in name order: a/ reaches each level first, b/ nothing new; in l3, up/ comes
    // after a/ and b/, before x.bmp.
    std::vector<std::string> expected;
    // Runs from the deepest level up, because "a" sorts before "x.bmp" and the walk goes down
    // before it reports a folder's own bitmap. This gives nine bitmaps and one cycle; y.bmp is
    // absent, being the same file as x.bmp, which comes first.
    for (int depth = kDepth; depth >= 0; --depth) {
        std::string path = "l0";
        for (int i = 0; i < depth; ++i) path += "/a";
        if (depth == 3) expected.push_back("l0/a/a/a/up: symbolic link cycle, not followed");
        expected.push_back(path + "/x.bmp");
    }
    EXPECT_EQ(walk(true), expected);
    // Without following, the links to folders and the link y.bmp are all passed over, which leaves
    // one real file.
    EXPECT_EQ(walk(false), std::vector<std::string>{"l0/x.bmp"});
}
#endif

// A list with a longest path of 8 bytes, read from a file as the tool reads it.
TEST(PathList, RecordsOfLinesAndOfNulBytes) {
    using Record = bmpreport::PathList::Record;
    // What one call of Next must give. For a refused record the path is expected to be empty.
    struct Told {
        Record record;
        std::string path;
        uint64_t number;
    };
    const struct {
        const char* name;
        // Lists with a zero byte are built with an explicit length, since a string made from a
        // bare literal would end at the first zero.
        std::string list;
        // The byte that ends a record. With a newline, a CR just before it is dropped; with a zero
        // byte, both CR and newline belong to the path.
        char end;
        std::vector<Told> told;
    } cases[] = {
        {"lines", "a\nbb\n", '\n', {{Record::kPath, "a", 1}, {Record::kPath, "bb", 2}}},
        {"CR LF", "a\r\nb\r\n", '\n', {{Record::kPath, "a", 1}, {Record::kPath, "b", 2}}},
        {"last line without its end", "a\nb", '\n', {{Record::kPath, "a", 1}, {Record::kPath, "b", 2}}},
        {"last line with CR and no LF", "a\r\nb\r", '\n',
         {{Record::kPath, "a", 1}, {Record::kPath, "b", 2}}},
        {"CR inside a line stays", "a\rb\n", '\n', {{Record::kPath, "a\rb", 1}}},
        {"a line of a CR alone is empty", "\r\n\r\nz\n", '\n', {{Record::kPath, "z", 3}}},
        {"empty records skipped but counted", "\n\na\n\n", '\n', {{Record::kPath, "a", 3}}},
        {"NUL in a line", std::string("a\0b\nc\n", 6), '\n',
         {{Record::kHoldsNul, "", 1}, {Record::kPath, "c", 2}}},
        {"NUL in the last line", std::string("c\nab\0", 5), '\n',
         {{Record::kPath, "c", 1}, {Record::kHoldsNul, "", 2}}},
        {"NUL-separated", std::string("a\0b\nc\0", 6), '\0',
         {{Record::kPath, "a", 1}, {Record::kPath, "b\nc", 2}}},
        {"NUL-separated keeps a CR", std::string("a\r\0", 3), '\0', {{Record::kPath, "a\r", 1}}},
        {"the longest path", "12345678\n", '\n', {{Record::kPath, "12345678", 1}}},
        {"the longest path and a CR", "12345678\r\n", '\n', {{Record::kPath, "12345678", 1}}},
        {"one byte more", "123456789\nz\n", '\n', {{Record::kTooLong, "", 1}, {Record::kPath, "z", 2}}},
        {"one byte more and a CR", "123456789\r\nz\n", '\n',
         {{Record::kTooLong, "", 1}, {Record::kPath, "z", 2}}},
        {"one byte more, last", "z\n123456789", '\n', {{Record::kPath, "z", 1}, {Record::kTooLong, "", 2}}},
        {"the longest NUL-separated", std::string("12345678\0", 9), '\0', {{Record::kPath, "12345678", 1}}},
        {"one byte more NUL-separated", std::string("12345678\r\0z\0", 12), '\0',
         {{Record::kTooLong, "", 1}, {Record::kPath, "z", 2}}},
        {"far too long", std::string(100000, 'x') + "\nz\n", '\n',
         {{Record::kTooLong, "", 1}, {Record::kPath, "z", 2}}},
    };
    for (const auto& c : cases) {
        // tmpfile opens in binary mode, so the CR and LF bytes reach the file unchanged on Windows
        // too.
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(c.list.data(), 1, c.list.size(), file), c.list.size());
        // The list reads the descriptor, past the stdio buffer, so the bytes must be in the file
        // first. The rewind then sets the shared position back to 0; without it the first read
        // would find the end.
        std::fflush(file);
        std::rewind(file);
#if defined(_WIN32)
        const int fd = _fileno(file);
#else
        const int fd = fileno(file);
#endif
        // The limit of 8 leaves out a dropped CR: "12345678" with CR LF fits, but ended by a zero
        // byte the CR counts as the ninth byte and the record is too long.
        bmpreport::PathList list(fd, c.end, 8);
        // Shared by the calls for one list, so a refused record must clear the path left by the
        // one before: after "z", the too long line expects "".
        std::string path;
        int error = 0;
        for (const Told& told : c.told) {
            EXPECT_EQ(list.Next(path, &error), told.record) << c.name << ": " << told.path;
            EXPECT_EQ(path, told.path) << c.name;
            // Skipped empty records count, so the number matches the line in the list: in
            // "\n\na\n\n" the one path is number 3. A too long line counts once, however many
            // bytes it has.
            EXPECT_EQ(list.Number(), told.number) << c.name << ": " << told.path;
        }
        // Empty records at the end of the list give no record of their own, just the end.
        EXPECT_EQ(list.Next(path, &error), Record::kEnd) << c.name;
        // Tells a list that has ended from one that could not be read on.
        EXPECT_EQ(error, 0) << c.name;
        // The descriptor belongs to the file, so it is closed only after the last call of Next.
        std::fclose(file);
    }
}

}  // namespace

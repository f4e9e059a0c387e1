#include "Inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        EXPECT_EQ(bmpreport::FileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(bmpreport::FolderLabelOf(c.path), c.name) << c.path;
    }
}

// A small tree: ROOT/scans/a.bmp and ROOT/scans/sub/b.bmp, run from ROOT/work.
class Mirroring : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<uint8_t> bitmap = qbs_test::SolidBitmap(2, 2, 24, 10, 20, 30).Bytes();
        fs::create_directories(fs::u8path(dir_.File("scans/sub")));
        fs::create_directories(fs::u8path(dir_.File("work")));
        qbs_test::WriteFile(dir_.File("scans/a.bmp"), bitmap);
        qbs_test::WriteFile(dir_.File("scans/sub/b.bmp"), bitmap);
    }
    std::string Root(const std::string& name) const { return dir_.File(name); }
    std::string Work() const { return dir_.File("work"); }

    // Every file below the folder, relative to it, with '/' between the parts.
    std::vector<std::string> FilesBelow(const std::string& folder) const {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(folder))) {
            if (!entry.is_regular_file()) continue;
            const auto relative = fs::relative(entry.path(), fs::u8path(folder)).generic_u8string();
            files.emplace_back(relative.begin(), relative.end());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    TempDir dir_;
};

TEST_F(Mirroring, AFolderIsMirroredBelowTheReportFolderUnderItsOwnName) {
    const std::vector<std::string> mirrored{"scans/a.bmp.txt", "scans/sub/b.bmp.txt"};
    const struct {
        std::vector<std::string> args;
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
        fs::remove_all(fs::u8path(Root("work/out")));
        const qbs_test::CommandRun run = RunBmpreport(c.args, Work());
        EXPECT_EQ(run.status, 0) << shown << "\n" << run.err;
        EXPECT_EQ(run.err, "") << shown;
        EXPECT_EQ(FilesBelow(Root("work/out")), c.reports) << shown;
        // Nothing beside the bitmaps or elsewhere in the tree.
        EXPECT_EQ(FilesBelow(Root("scans")), (std::vector<std::string>{"a.bmp", "sub/b.bmp"})) << shown;
        EXPECT_EQ(FilesBelow(Work()), [&] {
            std::vector<std::string> files;
            for (const std::string& report : c.reports) files.push_back("out/" + report);
            return files;
        }()) << shown;
    }
}

TEST_F(Mirroring, AFolderGivenTwiceCollidesAndKeepsTheFirstReports) {
    const qbs_test::CommandRun run = RunBmpreport({"-r", "-o", "out", "../scans", "../scans"}, Work());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FilesBelow(Root("work/out")),
              (std::vector<std::string>{"scans/a.bmp.txt", "scans/sub/b.bmp.txt"}));
    // One problem line for each bitmap of the second walk, then the summary.
    std::size_t collisions = 0;
    for (std::size_t at = run.err.find("will not overwrite just-created"); at != std::string::npos;
         at = run.err.find("will not overwrite just-created", at + 1)) {
        ++collisions;
    }
    EXPECT_EQ(collisions, 2u) << run.err;
    EXPECT_NE(run.err.find("bmpreport: 2 of 4 bitmaps failed\n"), std::string::npos) << run.err;
    // Two spellings of one folder are the same folder.
    const qbs_test::CommandRun twice = RunBmpreport({"-q", "-r", "-o", "out2", "../scans", Root("scans")}, Work());
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(FilesBelow(Root("work/out2")),
              (std::vector<std::string>{"scans/a.bmp.txt", "scans/sub/b.bmp.txt"}));
}

}  // namespace

// The exported entry point: paths, the report file it owns, and what it refuses to do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "BitmapBuilder.h"
#include "QuorlinBMPStats.h"
#include "ReportFrame.h"
#include "TestSupport.h"
#include "entry/NarrowPath.h"

namespace {

using namespace qbs_test;
namespace fs = std::filesystem;

class EntryPoint : public testing::Test {
protected:
    void SetUp() override {
        bitmap_ = dir_.File("image.bmp");
        bytes_ = SolidBitmap(2, 2, 24, 10, 20, 30).Bytes();
        WriteFile(bitmap_, bytes_);
        written_ = fs::last_write_time(fs::u8path(bitmap_));
    }
    bool BitmapUntouched() const {
        const std::string now = ReadFile(bitmap_);
        return now == std::string(bytes_.begin(), bytes_.end()) &&
               fs::last_write_time(fs::u8path(bitmap_)) == written_;
    }

    TempDir dir_;
    std::string bitmap_;
    std::vector<uint8_t> bytes_;
    fs::file_time_type written_;
};

TEST_F(EntryPoint, SecondCallOnOneReportPathReplacesTheFirst) {
    const std::string report = dir_.File("report.txt");
    const ReportRun full = RunBMPReport(bitmap_, report);
    ASSERT_GT(full.report.size(), 1000u);
    const ReportRun missing = RunBMPReport(dir_.File("missing.bmp"), report);
    EXPECT_EQ(missing.report, "Error: Cannot open file '" + dir_.File("missing.bmp") + "'\n");
}

TEST_F(EntryPoint, LongReportPathsAreUsedWhole) {
    for (const size_t length : {511u, 600u}) {
        SCOPED_TRACE(length);
        // Nested folders keep each name under the usual 255-byte limit.
        std::string folder = dir_.path().string();
        std::string report = folder;
        std::vector<std::string> made;
        while (report.size() + 1 + 200 < length) {
            report += "/" + std::string(200, 'd');
            made.push_back(report);
        }
        fs::create_directories(report);
        report += "/" + std::string(length - report.size() - 1, 'r');
        ASSERT_EQ(report.size(), length);
        const ReportRun run = RunBMPReport(bitmap_, report);
        EXPECT_EQ(run.console, kBanner);
        EXPECT_NE(run.report.find("File: " + bitmap_ + "\n"), std::string::npos);
        // Removed by name, deepest first: mingw-w64's directory listing, which remove_all uses,
        // stops at 260 characters.
        made.push_back(report);
        for (auto name = made.rbegin(); name != made.rend(); ++name) fs::remove(fs::u8path(*name));
    }
}

TEST_F(EntryPoint, UncreatableReportIsToldOnTheConsoleAndNothingIsAnalyzed) {
    const std::string inMissingFolder = dir_.File("no-folder/report.txt");
    const std::string isFolder = dir_.path().string();
    for (const std::string& report : {inMissingFolder, isFolder}) {
        SCOPED_TRACE(report);
        const ReportRun run = RunBMPReport(bitmap_, report);
        EXPECT_EQ(run.result, 999);
        EXPECT_EQ(run.console, kBanner + "Error: Cannot create report file '" + report + "'\n");
    }
    EXPECT_FALSE(FileExists(inMissingFolder));

    const std::u16string bitmap = ToUtf16(bitmap_);
    const ReportRun null = RunBMPReport(bitmap.c_str(), nullptr, "");
    EXPECT_EQ(null.result, 999);
    EXPECT_EQ(null.console, kBanner + "Error: Cannot create report file '(null)'\n");
}

TEST_F(EntryPoint, NullBitmapPathIsReportedAsCannotOpen) {
    const std::string report = dir_.File("report.txt");
    const std::u16string wide = ToUtf16(report);
    const ReportRun run = RunBMPReport(nullptr, wide.c_str(), report);
    const std::string line = "Error: Cannot open file '(null)'\n";
    EXPECT_EQ(run.result, 999);
    EXPECT_EQ(run.report, line);
    EXPECT_EQ(run.console, kBanner + line);
}

TEST_F(EntryPoint, ReportPathNamingTheBitmapLeavesItUntouched) {
    std::vector<std::string> spellings = {bitmap_, dir_.File("./image.bmp"),
                                          dir_.File("sub/../image.bmp")};
    fs::create_directory(dir_.path() / "sub");
    std::error_code error;
    fs::create_hard_link(fs::u8path(bitmap_), dir_.path() / "hard.bmp", error);
    if (!error) spellings.push_back(dir_.File("hard.bmp"));
    fs::create_symlink(fs::u8path(bitmap_), dir_.path() / "link.bmp", error);
    if (!error) spellings.push_back(dir_.File("link.bmp"));

    for (const std::string& report : spellings) {
        SCOPED_TRACE(report);
        const std::u16string bitmap = ToUtf16(bitmap_);
        const std::u16string wide = ToUtf16(report);
        const ReportRun run = RunBMPReport(bitmap.c_str(), wide.c_str(), "");
        EXPECT_EQ(run.result, 999);
        EXPECT_EQ(run.console, kBanner + "Error: Report file '" + report + "' is the input file\n");
        EXPECT_TRUE(BitmapUntouched());
    }
}

TEST(NarrowPaths, Utf16ConvertsToUtf8WithoutTruncation) {
    TempDir dir;
    // CJK units take three UTF-8 bytes each, more than twice their UTF-16 size; a surrogate pair
    // takes four; an unpaired surrogate becomes U+FFFD (EF BF BD).
    const std::u16string name = u"\u753B\u50CF\u753B\u50CF\U0001F600-\xD800x.bmp";
    const std::string expected =
        "\xE7\x94\xBB\xE5\x83\x8F\xE7\x94\xBB\xE5\x83\x8F\xF0\x9F\x98\x80-\xEF\xBF\xBDx.bmp";
    const std::u16string bitmap = ToUtf16(dir.File("missing")) + u"/" + name;
    const std::string report = dir.File("report.txt");
    const std::u16string wide = ToUtf16(report);
    const ReportRun run = RunBMPReport(bitmap.c_str(), wide.c_str(), report);
    EXPECT_EQ(run.report, "Error: Cannot open file '" + dir.File("missing") + "/" + expected + "'\n");
}

// Names in which every UTF-16 unit takes two or more UTF-8 bytes, and no ASCII character leaves
// room in a buffer sized by the unit count: three bytes for each CJK unit, four for each surrogate
// pair. Each name stays under the 255-byte limit of one path component.
struct WideNames {
    const char* name;
    std::u16string bitmap, report;
    std::string bitmapUtf8, reportUtf8;
};

template <typename Char>
std::basic_string<Char> Repeat(const Char* text, int times) {
    std::basic_string<Char> out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::vector<WideNames> WideNameCases() {
    return {
        // 画像 and 報告: E7 94 BB E5 83 8F and E5 A0 B1 E5 91 8A.
        {"CJK", Repeat(u"\u753B\u50CF", 40), Repeat(u"\u5831\u544A", 40),
         Repeat("\xE7\x94\xBB\xE5\x83\x8F", 40), Repeat("\xE5\xA0\xB1\xE5\x91\x8A", 40)},
        // U+1F600 and U+20BB7: F0 9F 98 80 and F0 A0 AE B7.
        {"supplementary", Repeat(u"\U0001F600\U00020BB7", 24),
         Repeat(u"\U00020BB7\U0001F600", 24),
         Repeat("\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7", 24),
         Repeat("\xF0\xA0\xAE\xB7\xF0\x9F\x98\x80", 24)},
    };
}

TEST(NarrowPaths, WideOnlyNamesConvertToTheirWholeUtf8) {
    for (const WideNames& c : WideNameCases()) {
        SCOPED_TRACE(c.name);
        for (const auto& [wide, utf8] : {std::make_pair(c.bitmap, c.bitmapUtf8),
                                         std::make_pair(c.report, c.reportUtf8)}) {
            char* narrow = qbs::ConvertToNarrowPath(wide.c_str());
            ASSERT_NE(narrow, nullptr);
            EXPECT_EQ(std::string(narrow), utf8);
            std::free(narrow);
        }
    }
}

// Makes a folder the current one for the life of the object.
class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& folder) : saved_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~CurrentFolder() { fs::current_path(saved_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path saved_;
};

// Relative names, so that the paths hold nothing but the wide characters.
TEST(NarrowPaths, BitmapAndReportWithWideOnlyRelativeNames) {
    TempDir dir;
    const CurrentFolder inside(dir.path());
    for (const WideNames& c : WideNameCases()) {
        SCOPED_TRACE(c.name);
        WriteFile(c.bitmapUtf8, SolidBitmap(2, 2, 24, 10, 20, 30).Bytes());
        const ReportRun run = RunBMPReport(c.bitmap.c_str(), c.report.c_str(), c.reportUtf8);
        EXPECT_EQ(run.console, kBanner);
        const std::string title = TitleBlock(c.bitmapUtf8);
        ASSERT_GE(run.report.size(), title.size() + kClosing.size());
        EXPECT_EQ(run.report.substr(0, title.size()), title);
        EXPECT_EQ(run.report.substr(run.report.size() - kClosing.size()), kClosing);
    }
}

}  // namespace

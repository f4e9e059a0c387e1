// Bitmaps from outside encoders, good and bad: each gives a full report or one error line.
#include <gtest/gtest.h>

#include <filesystem>

#include "ReportFrame.h"
#include "TestSupport.h"

namespace {

using namespace qbs_test;
namespace fs = std::filesystem;

// Walks a directory tree, analyses its regular files and sorts each result into a known error text
// or a report framed by title block and closing. The two predicates look at the text alone; the
// test then ties the console to it, equal to an error report and empty beside a full one.
bool IsErrorLine(const std::string& report) {
    static const char* const kLines[] = {
        "Error: Cannot read BMP file header\n",
        "Error: Cannot read BMP info header\n",
    };
    for (const char* line : kLines) {
        if (report == line) return true;
    }
    // The prefix has 53 characters, leaving six that vary with the magic number, the last a
    // newline.
    return report.rfind("Error: File is not a valid BMP file (magic number: 0x", 0) == 0 &&
           report.size() == 59 && report.back() == '\n';
}

bool IsFullReport(const std::string& report, const std::string& path) {
    const std::string head = TitleBlock(path);
    const std::string tail = "\n" + kClosing;
    // The size test comes first so that head and tail cannot overlap and the subtraction below
    // cannot wrap.
    return report.rfind(head, 0) == 0 && report.size() > head.size() + tail.size() &&
           report.compare(report.size() - tail.size(), tail.size(), tail) == 0 &&
           report.find("\n--- FILE STRUCTURE SUMMARY ---\n") != std::string::npos;
}

TEST(Corpus, EveryFileGivesAReportOrOneErrorLine) {
    const fs::path corpus = QBS_CORPUS_DIR;
    if (!fs::is_directory(corpus)) {
        GTEST_SKIP() << "no bitmap corpus at " << corpus << " (set QBS_CORPUS_DIR when configuring)";
    }
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        std::string console;
        const std::string report = AnalyzeToString(path.c_str(), &console);
        if (IsErrorLine(report)) {
            EXPECT_EQ(console, report);
        } else {
            EXPECT_TRUE(IsFullReport(report, path)) << report;
            EXPECT_EQ(console, "");
        }
    }
    // Without this, an empty directory would pass.
    EXPECT_GT(files, 0);
}

}  // namespace

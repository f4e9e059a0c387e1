// The report frame: the four failure lines, the title block and the closing rule.
#include <gtest/gtest.h>

#include "BitmapBuilder.h"
#include "ReportFrame.h"
#include "TestSupport.h"

namespace {

using namespace qbs_test;

// Writes small bitmap files into a temporary folder, runs the report on them and compares the
// report and console texts whole or at their ends. A failure puts the same single line in both
// places, after the banner on the console; a success leaves the console with the banner alone. The
// result is 999 either way, so only the texts tell the outcomes apart. The last test goes through
// AnalyzeToString, where no banner appears.
std::vector<uint8_t> ValidHeaders() { return Bitmap{}.Bytes(); }

// Cuts the valid headers short; a length past their end would pad with zeros instead.
std::vector<uint8_t> Prefix(size_t length) {
    std::vector<uint8_t> bytes = ValidHeaders();
    bytes.resize(length);
    return bytes;
}

struct FailureCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string line;
};

TEST(ReportFrame, EachFailureWritesOneLineToReportAndConsole) {
    const std::string header = "Error: Cannot read BMP file header\n";
    const std::string info = "Error: Cannot read BMP info header\n";
    // The lengths 13 and 53 are each one byte short: of the 14-byte file header, and of 14 + 40 =
    // 54 bytes for both headers. The magic number is read little-endian, so 'B', 'A' (0x42, 0x41)
    // shows as 0x4142. The BA and MB rows hold 14 bytes only, which shows that the magic number is
    // checked before the info header is read.
    const FailureCase cases[] = {
        {"empty", {}, header},
        {"13 bytes", Prefix(13), header},
        {"magic BA", {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "Error: File is not a valid BMP file (magic number: 0x4142)\n"},
        {"magic MB", {'M', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "Error: File is not a valid BMP file (magic number: 0x424D)\n"},
        {"magic zero", std::vector<uint8_t>(60, 0),
         "Error: File is not a valid BMP file (magic number: 0x0000)\n"},
        {"14 bytes", Prefix(14), info},
        {"53 bytes", Prefix(53), info},
    };
    TempDir dir;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bitmap = dir.File("input.bmp");
        const std::string report = dir.File("report.txt");
        WriteFile(bitmap, c.bytes);
        const ReportRun run = RunBMPReport(bitmap, report);
        EXPECT_EQ(run.result, 999);
        EXPECT_EQ(run.report, c.line);
        EXPECT_EQ(run.console, kBanner + c.line);
    }
}

TEST(ReportFrame, MissingFileIsNamedInTheCannotOpenLine) {
    TempDir dir;
    const std::string bitmap = dir.File("no-such.bmp");
    const std::string report = dir.File("report.txt");
    const ReportRun run = RunBMPReport(bitmap, report);
    const std::string line = "Error: Cannot open file '" + bitmap + "'\n";
    EXPECT_EQ(run.result, 999);
    EXPECT_EQ(run.report, line);
    EXPECT_EQ(run.console, kBanner + line);
}

TEST(ReportFrame, ValidFileGetsTitleBlockAndClosingRuleAndOnlyTheBanner) {
    TempDir dir;
    // A non-ASCII name shows in the File line as the UTF-8 the path was converted to.
    const std::string bitmap = dir.File("b\xC3\xAFld-\xE7\x94\xBB\xE5\x83\x8F.bmp");
    const std::string report = dir.File("report.txt");
    WriteFile(bitmap, ValidHeaders());
    const ReportRun run = RunBMPReport(bitmap, report);

    EXPECT_EQ(run.result, 999);
    EXPECT_EQ(run.console, kBanner);
    const std::string title = TitleBlock(bitmap);
    EXPECT_EQ(run.report.substr(0, title.size()), title);
    // Stops the test here if the report is too short: the subtraction below would wrap around and
    // substr would throw. Adding both lengths also keeps the title and the closing from
    // overlapping.
    ASSERT_GE(run.report.size(), title.size() + kClosing.size());
    EXPECT_EQ(run.report.substr(run.report.size() - kClosing.size()), kClosing);
}

TEST(ReportFrame, DriverWritesToTheCallersStream) {
    TempDir dir;
    const std::string bitmap = dir.File("x.bmp");
    WriteFile(bitmap, ValidHeaders());
    std::string console;
    const std::string report = AnalyzeToString(bitmap.c_str(), &console);
    EXPECT_EQ(console, "");
    // rfind with position 0 can match only at the start, so this means "begins with".
    EXPECT_EQ(report.rfind("\n" + kRule, 0), 0u);
    EXPECT_NE(report.find("File: " + bitmap + "\n"), std::string::npos);

    EXPECT_EQ(AnalyzeToString(nullptr, &console), "Error: Cannot open file '(null)'\n");
    // The first run left console empty, so the line appears exactly once.
    EXPECT_EQ(console, "Error: Cannot open file '(null)'\n");
}

}  // namespace

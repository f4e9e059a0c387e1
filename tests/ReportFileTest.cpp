// What the command takes for one of its reports, which alone a new report may replace, and how it
// puts a report in place of one.
#include "ReportRecognition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#endif

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "JsonKeys.h"
#include "ReportFile.h"
#include "ReportFolder.h"
#include "PathList.h"
#include "support/ReportFrame.h"
#include "TestSupport.h"
#include "render/DataFormats.h"
#include "report/BitmapAnalysis.h"
#include "report/ReportSections.h"
#include "support/BitmapBuilder.h"

namespace {

using qbs_test::kClosing;
using qbs_test::TitleBlock;

// Each '\n' gains a '\r' before it, without a look at what already stands there: "a\n" becomes
// "a\r\n", but "a\r\n" would become "a\r\r\n". Pass only text whose lines end in LF.
std::string Crlf(const std::string& text) {
    std::string lines;
    for (const char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return lines;
}

// The renderings of one small bitmap, as the command writes them into report files.
struct Renderings {
    // The csv member holds the header line and one row, both ending in CR LF, while the JSON
    // members hold one line each that ends in LF. The cases below cut the strings by these
    // endings.
    std::string text, json, failedJson, csv;
};

// One analysis feeds all the renderings, first as the opened bitmap and then as one that could not
// be opened, so the order of the calls matters.
Renderings RenderSmallBitmap() {
    qbs_test::TempDir dir;
    const std::string path = dir.File("a.bmp");
    qbs_test::WriteFile(path, qbs_test::SolidBitmap(2, 2, 24, 10, 20, 30).Bytes());
    qbs::AnalysisOptions options;
    options.measureLength = options.readDeclaredHeader = options.decodePixels = true;
    qbs::BitmapAnalysis analysis;
    qbs::AnalyzeBitmapFile(path.c_str(), options, analysis);
    Renderings out;
    qbs::ReportText text, json, failed, csv;
    qbs::WriteTextReport(text, analysis);
    qbs::WriteJsonLine(json, analysis);
    // The header has to come before the row: the recognition test splits this text at its first CR
    // LF and takes what follows as the row.
    qbs::WriteCsvHeader(csv);
    qbs::WriteCsvRow(csv, analysis);
    // This turns the same analysis into that of a bitmap that did not open. It must follow the
    // text, JSON and CSV renderings above, which would otherwise describe the failure.
    qbs::NoteOpenFailure("gone.bmp", 0, analysis);
    qbs::WriteJsonLine(failed, analysis);
    // The characters are copied out by pointer and length because the ReportText buffers end with
    // this function.
    out.text.assign(text.data(), text.size());
    out.json.assign(json.data(), json.size());
    out.failedJson.assign(failed.data(), failed.size());
    out.csv.assign(csv.data(), csv.size());
    return out;
}

// Each case hands the recognizer a file's whole content. The refused ones are mostly near misses,
// a real report with something cut, doubled, added or reordered, since a wrong "yes" would let a
// new report replace a user's own file.
TEST(ReportRecognition, OneWholeReportOfAFormatAndNothingElse) {
    const Renderings r = RenderSmallBitmap();
    // The 2 keeps the CR LF with the header, so that csvHeader + csvRow gives r.csv again and
    // csvHeader alone is a complete line.
    const std::string csvHeader = r.csv.substr(0, r.csv.find("\r\n") + 2);
    // The row keeps its own CR LF. The case one field short drops the text up to and including the
    // first comma; the case ending in LF cuts the last two characters and adds "\n".
    const std::string csvRow = r.csv.substr(csvHeader.size());
    const std::string body = "\n--- FILE HEADER INFORMATION ---\n";
    // This line counts only as an addition: it is accepted once after a full report or after the
    // info-header error line, with the same line ends as they have. Alone, twice, without its
    // newline or after a cannot-open line, it makes the content no report.
    const std::string declared = "Declared header: core (12 bytes), 127 x 64, 8 bits, none\n";
    const std::string shortHeader = "Error: Cannot read BMP info header\n";
    const struct {
        const char* what;
        std::string bytes;
        bool report;
    } cases[] = {
        {"a full report", r.text, true},
        {"the same as a Windows text file", Crlf(r.text), true},
        {"the frame alone", TitleBlock("a.bmp") + kClosing, true},
        {"a name that holds a newline", TitleBlock("a\nb.bmp") + body + kClosing, true},
        {"a name that holds the title block", TitleBlock("a" + TitleBlock("b")) + kClosing, false},
        {"the cannot-open line", "Error: Cannot open file 'gone.bmp'\n", true},
        {"the cannot-open line of an empty name", "Error: Cannot open file ''\n", true},
        {"the file-header line", "Error: Cannot read BMP file header\n", true},
        {"the magic line", "Error: File is not a valid BMP file (magic number: 0x4142)\n", true},
        {"the magic line, CR LF", "Error: File is not a valid BMP file (magic number: 0x0000)\r\n",
         true},
        {"the info-header line", "Error: Cannot read BMP info header\n", true},
        {"a JSON line", r.json, true},
        {"the JSON line of a bitmap that did not open", r.failedJson, true},
        {"a CSV report file", r.csv, true},
        {"a text view: a report and what its header declares", r.text + declared, true},
        {"the same as a Windows text file", Crlf(r.text + declared), true},
        {"a short header's error line and what it declares", shortHeader + declared, true},

        {"nothing", "", false},
        {"a bitmap", "BM\x36\x01\0\0", false},
        {"notes", "some notes\n", false},
        {"the title block and notes", TitleBlock("a.bmp") + "my own notes\n", false},
        {"a report and notes after it", r.text + "my own notes\n", false},
        {"two reports, as standard output holds them", r.text + r.text, false},
        {"a report cut short", r.text.substr(0, r.text.size() - 1), false},
        {"mixed line ends", TitleBlock("a.bmp") + Crlf(kClosing), false},
        {"notes that begin with an error line", "Error: Cannot open file 'x'\nand more notes\n'\n",
         false},
        {"an error line and notes", "Error: Cannot read BMP file header\nmy notes\n", false},
        {"an error line twice", "Error: Cannot read BMP info header\nError: Cannot read BMP info header\n",
         false},
        {"an error line without its newline", "Error: Cannot read BMP info header", false},
        {"a magic in lower case", "Error: File is not a valid BMP file (magic number: 0x4a4b)\n",
         false},
        {"a magic of three digits", "Error: File is not a valid BMP file (magic number: 0x4A4)\n",
         false},
        {"the console's line", "Error: Cannot write report file 'x'\n", false},
        {"another error", "Error: disk on fire\n", false},
        {"a JSON object with a path only", "{\"path\":\"a.bmp\"}\n", false},
        {"a JSON line and notes", r.json + "notes\n", false},
        {"two JSON lines", r.json + r.json, false},
        {"a JSON line without its newline", r.json.substr(0, r.json.size() - 1), false},
        {"a JSON line cut short", r.json.substr(0, r.json.size() / 2) + "\n", false},
        {"a JSON array", "[" + r.json.substr(0, r.json.size() - 1) + "]\n", false},
        {"the CSV header alone", csvHeader, false},
        {"a table of two rows, as standard output holds it", r.csv + csvRow, false},
        {"a row one field short", csvHeader + csvRow.substr(csvRow.find(',') + 1), false},
        {"a row ending in LF", csvHeader + csvRow.substr(0, csvRow.size() - 2) + "\n", false},
        {"a header of the first columns", "path,status,error\r\na.bmp,ok,\r\n", false},
        {"what a header declares alone", declared, false},
        {"what a header declares, twice", r.text + declared + declared, false},
        {"what a header declares, and notes", r.text + declared + "my notes\n", false},
        {"what a header declares, without its newline", r.text + declared.substr(0, declared.size() - 1),
         false},
        {"notes that begin as that line does", r.text + "Declared header: and\nmy notes\n", false},
        {"mixed line ends with that line", r.text + Crlf(declared), false},
        {"a cannot-open line and what a header declares", "Error: Cannot open file 'x'\n" + declared,
         false},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the case's
    // description tells which one it was.
    for (const auto& c : cases) {
        EXPECT_EQ(bmpreport::IsWholeReport(c.bytes), c.report) << c.what;
    }
}

// A report is at most its fixed text and a few copies of its path: anything longer is not read.
TEST(ReportRecognition, NothingLongerThanAReportCanBeOne) {
    const std::size_t longest = bmpreport::LongestReport();
    EXPECT_GE(longest, 12 * bmpreport::LongestPath());
    const std::string start = "Error: Cannot open file '";
    // The 2 leaves room for the closing quote and the newline. The start has 25 characters, so the
    // whole line is 25 + (longest - 27) + 2 = longest bytes.
    const std::string fits(longest - start.size() - 2, 'x');
    // The limit is inclusive: a line of exactly the longest length is still a report.
    EXPECT_TRUE(bmpreport::IsWholeReport(start + fits + "'\n"));
    // The same line with one more character in the name is longest + 1 bytes. Its form is still
    // right, so only its length can have it refused.
    EXPECT_FALSE(bmpreport::IsWholeReport(start + fits + "x'\n"));
}

// The whole text must be one JSON object, with nothing but white space around it. The last cases
// fix the nesting limit: an object holding 63 nested arrays is 64 levels deep and is read, while
// one holding 64 arrays is refused.
TEST(JsonKeys, ReadsTheNamesOfOneObjectsOwnMembers) {
    const struct {
        std::string text;
        bool object;
        // Keys are expected in the order of the text and as spelled there, escapes not decoded: a
        // key written a\"b keeps its backslash. Members of nested objects, such as "inner", are
        // not listed.
        std::vector<std::string> keys;
    } cases[] = {
        {"{}", true, {}},
        {" {\"a\":1} \n", true, {"a"}},
        {"{\"path\":\"x\",\"n\":{\"inner\":[1,-2.5e+3,true,false,null,\"\\u00e9\\n\"]},\"z\":0}", true,
         {"path", "n", "z"}},
        {"{\"a\\\"b\":\"\"}", true, {"a\\\"b"}},
        {"[]", false, {}},
        {"\"text\"", false, {}},
        {"{\"a\":1,}", false, {}},
        {"{\"a\" 1}", false, {}},
        {"{\"a\":01}", false, {}},
        {"{\"a\":1.}", false, {}},
        {"{\"a\":-}", false, {}},
        {"{\"a\":tru}", false, {}},
        {"{\"a\":\"\\x\"}", false, {}},
        {"{\"a\":\"\\u12\"}", false, {}},
        {"{\"a\":\"tab\there\"}", false, {}},
        {"{\"a\":1}{}", false, {}},
        {"{\"a\":1", false, {}},
        {"{'a':1}", false, {}},
        {std::string(64, '[') + std::string(64, ']'), false, {}},
        {"{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}", true, {"a"}},
        {"{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> keys;
        EXPECT_EQ(bmpreport::ReadObjectKeys(c.text, &keys), c.object) << c.text;
        // The keys are compared only for an accepted object; what a refused text leaves in the
        // vector is not tested.
        if (c.object) EXPECT_EQ(keys, c.keys) << c.text;
    }
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// A report, and each folder made for one, is the user's file like any other the user makes: its
// mode is what the umask leaves of 0666 (0777 for a folder), so that whoever may read the folder
// of reports may read them.
TEST(ReportFiles, TakeTheModesTheUmaskLeaves) {
    // Two masks show that the modes follow the umask and are not fixed: 022 should give folders
    // 0755 and the report 0644, 027 should give 0750 and 0640.
    for (const mode_t mask : {mode_t{022}, mode_t{027}}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        qbs_test::TempDir dir;
        // The umask belongs to the whole process, and the call returns the old one. The temporary
        // folder is made before the change, so its own mode does not depend on the mask under
        // test.
        const mode_t was = umask(mask);
        bmpreport::FolderProblem problem;
        const bmpreport::FolderHandle top = bmpreport::OpenNamedFolder(dir.File(""), &problem);
        // From here until the mask is restored, a failed step is carried on as a null handle or -1
        // instead of ending the test. An ASSERT would return at once and leave the changed umask
        // to the tests that run later.
        const bmpreport::FolderHandle below =
            top ? bmpreport::EnterBelow(top, dir.File(""), "a/b", &problem) : nullptr;
        bmpreport::TemporaryFile report;
        const int written =
            below ? bmpreport::WriteTemporaryFile(*below, {"a report\n"}, true, &report) : -1;
        // A temporary file that was not written gives -1 here too, so the single check of placed
        // below covers the whole chain of steps.
        const int placed = written == 0 ? bmpreport::PutInPlaceIfFree(*below, report, "r.txt") : -1;
        umask(was);
        ASSERT_EQ(placed, 0) << problem.path << ": " << problem.reason;
        // The modes listed are those before the mask is applied. Both "a" and "a/b" are checked
        // because the folder starts empty and each level has to be made.
        const struct {
            const char* path;
            mode_t mode;
        } made[] = {{"a", 0777}, {"a/b", 0777}, {"a/b/r.txt", 0666}};
        for (const auto& m : made) {
            struct stat status;
            ASSERT_EQ(stat(dir.File(m.path).c_str(), &status), 0) << m.path;
            // The 07777 drops the file type bits that st_mode also holds but keeps the set-ID and
            // sticky bits, so an unexpected one of those fails the test as well.
            EXPECT_EQ(status.st_mode & 07777, m.mode & ~mask) << m.path;
        }
    }
}
#endif

#if !defined(_WIN32) && defined(RENAME_EXCHANGE)
// The report looked at is exchanged with the new one; what came back decides whether the new one
// stays. Each case changes the name between the look and the replacement, as someone else may.
TEST(ReplaceReport, WhatCameBackDecides) {
    namespace fs = std::filesystem;
    const std::string earlier = TitleBlock("b.bmp") + kClosing;
    const std::string another = "Error: Cannot read BMP file header\n";
    const std::string notes = "notes of the user's\n";
    const struct {
        const char* what;
        // The lambdas capture nothing, which lets them convert to this plain function pointer; the
        // texts they need are therefore passed as arguments.
        void (*change)(const qbs_test::TempDir& dir, const std::string& another, const std::string& notes);
        bool replaced;
        // Compared only when the new report is refused. The value kLink also selects the extra
        // checks for the link case.
        bmpreport::NameHolds found;
        const char* left;  // what the name holds afterwards, when not the new report
    } cases[] = {
        {"nothing", [](const qbs_test::TempDir&, const std::string&, const std::string&) {}, true,
         bmpreport::NameHolds::kReport, nullptr},
        {"another report put there since",
         [](const qbs_test::TempDir& dir, const std::string& another, const std::string&) {
             // Writing a second file and renaming it over r.txt gives the name a different file.
             // Writing into r.txt itself would keep the file that was looked at and change only
             // its content.
             qbs_test::WriteFile(dir.File("other"), another);
             fs::rename(fs::u8path(dir.File("other")), fs::u8path(dir.File("r.txt")));
         },
         true, bmpreport::NameHolds::kReport, nullptr},
        {"the name gone", [](const qbs_test::TempDir& dir, const std::string&, const std::string&) {
             // With the name gone there is nothing to exchange with, yet the new report must still
             // be put in place.
             fs::remove(fs::u8path(dir.File("r.txt")));
         },
         true, bmpreport::NameHolds::kReport, nullptr},
        {"notes swapped in",
         [](const qbs_test::TempDir& dir, const std::string&, const std::string& notes) {
             // Again a different file, not new content in the old one, but this one is no report
             // and has to return to the name.
             qbs_test::WriteFile(dir.File("other"), notes);
             fs::rename(fs::u8path(dir.File("other")), fs::u8path(dir.File("r.txt")));
         },
         false, bmpreport::NameHolds::kNotReport, "notes"},
        {"a link swapped in",
         [](const qbs_test::TempDir& dir, const std::string&, const std::string& notes) {
             qbs_test::WriteFile(dir.File("outside"), notes);
             // The old report must go first, since a symbolic link cannot be created at a name
             // that exists.
             fs::remove(fs::u8path(dir.File("r.txt")));
             fs::create_symlink(fs::u8path(dir.File("outside")), fs::u8path(dir.File("r.txt")));
         },
         false, bmpreport::NameHolds::kLink, "notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qbs_test::TempDir dir;
        qbs_test::WriteFile(dir.File("r.txt"), earlier);
        bmpreport::FolderProblem problem;
        const bmpreport::FolderHandle folder = bmpreport::OpenNamedFolder(dir.File(""), &problem);
        ASSERT_TRUE(folder);
        bmpreport::FileIdentity lookedAt;
        bmpreport::HeldFile held;  // as the callers hold it: its number is no other file's
        ASSERT_EQ(bmpreport::LookAtName(*folder, "r.txt", &lookedAt, &held),
                  bmpreport::NameHolds::kReport);
        bmpreport::TemporaryFile temporary;
        const std::string fresh = TitleBlock("a.bmp") + kClosing;
        // The new report is complete in its temporary file before the name changes, so the change
        // falls between the look and the replacement.
        ASSERT_EQ(bmpreport::WriteTemporaryFile(*folder, {fresh}, true, &temporary), 0);
        c.change(dir, another, notes);
        const bmpreport::Replacement replacement =
            bmpreport::ReplaceReport(*folder, temporary, "r.txt", lookedAt);
        EXPECT_EQ(replacement.error == 0, c.replaced);
        EXPECT_TRUE(replacement.keptAs.empty());
        if (!c.replaced) EXPECT_EQ(replacement.found, c.found);
        // Reading follows a link, so in the link case this also shows that the notes outside still
        // hold their text and were not written through.
        EXPECT_EQ(qbs_test::ReadFile(dir.File("r.txt")), c.left != nullptr ? notes : fresh);
        // Reading alone could not tell the link from a copy of the notes, so the name itself is
        // checked to be a link still.
        if (c.found == bmpreport::NameHolds::kLink) {
            EXPECT_TRUE(fs::is_symlink(fs::u8path(dir.File("r.txt"))));
        }
        // Only the name, the notes outside and nothing else: no temporary file is left.
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            (void)entry;
            ++files;
        }
        // The link case has two entries, r.txt and outside. The others have one, because "other"
        // was renamed onto r.txt.
        EXPECT_EQ(files, c.found == bmpreport::NameHolds::kLink ? 2u : 1u);
    }
}
#endif

#if defined(_WIN32)
// Windows refuses a rename onto a name whose file is open, even to a look that shares everything,
// as a worker's look at the earlier report is while the emitter replaces that report for an
// earlier bitmap of the same name: the report goes in place once the look ends. A read-only file
// at the name is refused as it was.
TEST(ReplaceReport, WaitsForALookAtTheEarlierReportToEnd) {
    const std::string earlier = TitleBlock("b.bmp") + kClosing;
    const std::string fresh = TitleBlock("a.bmp") + kClosing;
    const struct {
        const char* what;
        bool readOnly;
        int error;
    } cases[] = {
        {"looked at for a moment", false, 0},
        {"read-only and looked at", true, EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qbs_test::TempDir dir;
        const std::string name = dir.File("r.txt");
        qbs_test::WriteFile(name, earlier);
        bmpreport::FolderProblem problem;
        const bmpreport::FolderHandle folder = bmpreport::OpenNamedFolder(dir.File(""), &problem);
        ASSERT_TRUE(folder);
        bmpreport::FileIdentity lookedAt;
        // The look must come before the file is made read-only and opened below, as its identity
        // is what ReplaceReport compares against.
        ASSERT_EQ(bmpreport::LookAtName(*folder, "r.txt", &lookedAt), bmpreport::NameHolds::kReport);
        bmpreport::TemporaryFile temporary;
        ASSERT_EQ(bmpreport::WriteTemporaryFile(*folder, {fresh}, true, &temporary), 0);
        if (c.readOnly) ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));

        // This handle stands for the worker's look. It shares reading, writing and deletion, so a
        // refusal comes from the file being open and not from a narrow share mode.
        const HANDLE look = CreateFileA(name.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(look, INVALID_HANDLE_VALUE);
        // The handle is closed about 100 ms later on another thread, while the main thread is in
        // ReplaceReport. A replacement that gave up at its first refusal would fail the first
        // case.
        std::thread ending([look] {
            Sleep(100);
            CloseHandle(look);
        });
        const bmpreport::Replacement replacement =
            bmpreport::ReplaceReport(*folder, temporary, "r.txt", lookedAt);
        // Joined before any check: destroying a thread that is still joinable ends the program,
        // and the files must not be read or removed while the handle may be open.
        ending.join();
        EXPECT_EQ(replacement.error, c.error);
        // The new report is on disk with CR LF line ends, though it was passed with LF, while the
        // earlier one is expected back exactly as the test wrote it.
        EXPECT_EQ(qbs_test::ReadFile(name), c.error == 0 ? Crlf(fresh) : earlier);
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 1u);  // no temporary file left
        // Windows does not delete a read-only file, so the attribute is cleared before the
        // temporary folder is removed.
        SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}
#endif

}  // namespace

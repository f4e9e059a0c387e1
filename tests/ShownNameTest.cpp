/*
 * Checks how a file name is made printable and how that keeps check output to one line per file.
 * The first test gives names straight to ShownName and compares the escaped text. The second fills
 * a BitmapAnalysis by hand and lets WriteCheckLine format it, so no bitmap has to exist on disk.
 */
#include "render/ShownName.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "render/DataFormats.h"

namespace {

TEST(ShownName, EscapesEveryControlByteAndTheBackslash) {
    const struct {
        // Held as std::string because a name may contain a zero byte; that row gives its length,
        // 8, to keep the bytes after it.
        std::string name;
        std::string shown;
    } cases[] = {
        {"scans/a.bmp", "scans/a.bmp"},
        {"d2/a.bmp: ok\nd2/b.bmp", "d2/a.bmp: ok\\nd2/b.bmp"},
        {"tab\there", "tab\\there"},
        {"cr\r", "cr\\r"},
#if defined(_WIN32)
        {"back\\slash", "back\\slash"},  // the separator of a Windows path
#else
        {"back\\slash", "back\\\\slash"},
#endif
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x1f\x7f", "\\x1f\\x7f"},
        {" ~", " ~"},
        // Bytes above 0x7F pass as stored, UTF-8 or not.
        {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbs::ShownName(c.name), c.shown) << c.shown;
}

// A check line is one line whatever the name holds, in its reason too.
TEST(ShownName, KeepsEachCheckLineOneLine) {
    // Fetched at run time because the wording belongs to the C library, and copied because a later
    // strerror call may overwrite its buffer.
    const std::string notOpened = std::strerror(ENOENT);  // the system's reason, as told
    const struct {
        const char* path;
        qbs::Failure failure;
        // With kCannotOpen this picks the reason: 0 gives the general message with the escaped
        // path in it, an errno value the system's text, and kNotRegularFile a text of its own.
        int openError;
        std::string line;
    } cases[] = {
        {"d/a.bmp\nd/b.bmp", qbs::Failure::kNone, 0, "d/a.bmp\\nd/b.bmp: ok\n"},
        {"a\tb.bmp", qbs::Failure::kCannotOpen, 0,
         "a\\tb.bmp: failed: Cannot open file 'a\\tb.bmp'\n"},
        {"gone\r.bmp", qbs::Failure::kCannotOpen, ENOENT, "gone\\r.bmp: failed: " + notOpened + "\n"},
        {"x\x1b.bmp", qbs::Failure::kCannotOpen, qbs::kNotRegularFile,
         "x\\x1b.bmp: failed: not a regular file\n"},
    };
    for (const auto& c : cases) {
        qbs::BitmapAnalysis analysis{};
        analysis.path = c.path;
        analysis.failure = c.failure;
        analysis.openError = c.openError;
        qbs::ReportText out;
        qbs::WriteCheckLine(out, analysis);
        EXPECT_EQ(std::string(out.data(), out.size()), c.line) << c.line;
    }
}

}  // namespace

#include "render/ShownName.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "render/DataFormats.h"

namespace {

TEST(ShownName, EscapesWhatCouldForgeALineOrReorderIt) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"scans/a.bmp", "scans/a.bmp"},
        {"d2/a.bmp\nd2/b.bmp", "d2/a.bmp\\nd2/b.bmp"},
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
        // A name ends at the first ": " of its line; a colon alone is a colon.
        {"evil.bmp: z.bmp", "evil.bmp:\\x20z.bmp"},
        {"a: b: c", "a:\\x20b:\\x20c"},
        {"a:b:", "a:b:"},
        {"a:", "a:"},
        {"::  ", "::\\x20 "},
        // C1 controls and the bidirectional controls as UTF-8 encodes them, byte by byte.
        {"nel\xc2\x85", "nel\\xc2\\x85"},
        {"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
        {"rlo\xe2\x80\xae" "fdp.bmp", "rlo\\xe2\\x80\\xae" "fdp.bmp"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
         "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
        {"\xe2\x81\xa6\xe2\x81\xa9", "\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
        // Their neighbours, and bytes above 0x7F that are no such sequence, pass as stored.
        {"caf\xc3\xa9 \xc2\xa0\xff", "caf\xc3\xa9 \xc2\xa0\xff"},
        {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        {"cut \xc2", "cut \xc2"},
        {"cut \xe2\x80", "cut \xe2\x80"},
        {"\x85 alone", "\x85 alone"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbs::ShownName(c.name), c.shown) << c.shown;
    // Text that is no name keeps its colons.
    EXPECT_EQ(qbs::OneLineText("magic number: 0x4142\n\xe2\x80\xae"),
              "magic number: 0x4142\\n\\xe2\\x80\\xae");
}

// A check line is one line whatever the name holds, in its reason too, and its name ends at its
// first ": "; with -Z the name is as stored and ends at the NUL byte.
TEST(ShownName, KeepsEachCheckLineOneLine) {
    const std::string notOpened = std::strerror(ENOENT);  // the system's reason, as told
    using qbs::CheckPath;
    const struct {
        const char* path;
        qbs::Failure failure;
        int openError;
        CheckPath form;
        std::string line;
    } cases[] = {
        {"d/a.bmp\nd/b.bmp", qbs::Failure::kNone, 0, CheckPath::kShown, "d/a.bmp\\nd/b.bmp: ok\n"},
        {"a\tb.bmp", qbs::Failure::kCannotOpen, 0, CheckPath::kShown,
         "a\\tb.bmp: failed: Cannot open file 'a\\tb.bmp'\n"},
        {"gone\r.bmp", qbs::Failure::kCannotOpen, ENOENT, CheckPath::kShown,
         "gone\\r.bmp: failed: " + notOpened + "\n"},
        {"x\x1b.bmp", qbs::Failure::kCannotOpen, qbs::kNotRegularFile, CheckPath::kShown,
         "x\\x1b.bmp: failed: not a regular file\n"},
        {"evil.bmp: z.bmp", qbs::Failure::kNone, 0, CheckPath::kShown, "evil.bmp:\\x20z.bmp: ok\n"},
        {"m: n.bmp", qbs::Failure::kNotABitmap, 0, CheckPath::kShown,
         "m:\\x20n.bmp: failed: File is not a valid BMP file (magic number: 0x0000)\n"},
        {"evil.bmp: z.bmp", qbs::Failure::kNone, 0, CheckPath::kNulTerminated,
         std::string("evil.bmp: z.bmp\0ok\n", 19)},
        {"a\nb\\c", qbs::Failure::kCannotReadInfoHeader, 0, CheckPath::kNulTerminated,
         std::string("a\nb\\c\0failed: Cannot read BMP info header\n", 42)},
    };
    for (const auto& c : cases) {
        qbs::BitmapAnalysis analysis{};
        analysis.path = c.path;
        analysis.failure = c.failure;
        analysis.openError = c.openError;
        qbs::ReportText out;
        qbs::WriteCheckLine(out, analysis, c.form);
        EXPECT_EQ(std::string(out.data(), out.size()), c.line) << c.line;
    }
}

}  // namespace

/*
 * Runs bmpreport's command-line parser on tables of argument lists and compares the outcome field
 * by field. Parse turns a row's words into the argc and argv that a main function would get and
 * hands back the verdict, the filled Arguments and the error text together. Rows share no state,
 * as each call starts from a fresh Arguments. The accepting tables stop at the first refused row,
 * while the table of usage errors runs to its end and compares whole messages. The last test
 * parses nothing and checks the layout of the help text.
 */
#include "Arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bmpreport::Arguments;
using bmpreport::Format;
using bmpreport::ProgressMode;

// The outcome of one call: ok starts out false, and error holds the message when the parser
// refuses the words.
struct Parsed {
    bool ok = false;
    Arguments arguments;
    std::string error;
};

// Takes the words by value because it adds one and hands out writable pointers into the strings;
// the caller's table row stays as it was.
Parsed Parse(std::vector<std::string> args) {
    // Must come before the pointers are taken: inserting moves the strings, and a short string may
    // keep its characters inside the object that moves.
    args.insert(args.begin(), "bmpreport");
    std::vector<char*> argv;
    // For an empty word this points at its terminating zero, so -o followed by "" reaches the
    // parser as a real, empty argument.
    for (std::string& arg : args) argv.push_back(&arg[0]);
    // The list ends in a null pointer, as main's argv does, so a parser that looks one past the
    // last word finds null.
    argv.push_back(nullptr);
    Parsed parsed;
    // The count comes from args, not argv, which is one longer for the null: {"-q", "a"} gives 3
    // words with the program name, and 4 pointers.
    parsed.ok = bmpreport::ParseArguments(static_cast<int>(args.size()), argv.data(),
                                          parsed.arguments, parsed.error);
    // The strings and argv end with this call, so a result must own its text; the paths, for one,
    // come back as strings and not as pointers into argv.
    return parsed;
}

using Paths = std::vector<std::string>;

// A value option ends a stack of short ones: in "-qj16" what follows the j is its value, 16, while
// in "-rj" nothing follows, so the next word, 8, is taken.
TEST(Arguments, ShortOptionsStackAndTakeTheirValueAttachedOrNext) {
    const struct {
        std::vector<std::string> args;
        bool quiet, recursive, followLinks;
        // 0 is what a row without -j expects. A typed 0 is refused as out of range, so the two
        // can't be confused.
        unsigned jobs;
        Paths paths;
    } cases[] = {
        {{"-qr", "a"}, true, true, false, 0, {"a"}},
        {{"-rLq", "a"}, true, true, true, 0, {"a"}},
        {{"-j4", "a"}, false, false, false, 4, {"a"}},
        {{"-j", "4", "a"}, false, false, false, 4, {"a"}},
        {{"-rj", "8", "a"}, false, true, false, 8, {"a"}},
        {{"-qj16", "a"}, true, false, false, 16, {"a"}},
        {{"-j", "1024", "a"}, false, false, false, 1024, {"a"}},
        {{"-j", "1", "a"}, false, false, false, 1, {"a"}},
        {{"--jobs=12", "a"}, false, false, false, 12, {"a"}},
        {{"--jobs", "3", "a"}, false, false, false, 3, {"a"}},
        {{"--quiet", "--recursive", "--follow", "a"}, true, true, true, 0, {"a"}},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.args);
        // The words as typed go into each message, since the rows have no names of their own.
        const std::string shown = ::testing::PrintToString(c.args);
        // ASSERT leaves the test here, because the fields of a refused command line say nothing
        // about the row.
        ASSERT_TRUE(parsed.ok) << shown << ": " << parsed.error;
        EXPECT_EQ(parsed.arguments.quiet, c.quiet) << shown;
        EXPECT_EQ(parsed.arguments.recursive, c.recursive) << shown;
        EXPECT_EQ(parsed.arguments.followLinks, c.followLinks) << shown;
        EXPECT_EQ(parsed.arguments.jobs, c.jobs) << shown;
        EXPECT_EQ(parsed.arguments.paths, c.paths) << shown;
        // Holds for the whole table, as each row has at least one of -q, -r, -L and -j or their
        // long forms; the table for '-' and '--' has the rows where it stays false.
        EXPECT_TRUE(parsed.arguments.batchOption) << shown;
    }
}

TEST(Arguments, ValuesAfterAnEqualsSignOrInTheNextArgument) {
    const struct {
        std::vector<std::string> args;
        // An empty string means the option is not in the row; the loop below derives the expected
        // toFolder and hasPathList from that.
        std::string outputFolder, pathList;
        Format format;
    } cases[] = {
        {{"-o", "out", "a"}, "out", "", Format::kText},
        {{"-oout", "a"}, "out", "", Format::kText},
        {{"--output-dir=out", "a"}, "out", "", Format::kText},
        {{"--output-dir", "out", "a"}, "out", "", Format::kText},
        // Only the first '=' ends the name.
        {{"--output-dir=a=b", "a"}, "a=b", "", Format::kText},
        // A value may look like an option.
        {{"-o", "-q", "a"}, "-q", "", Format::kText},
        {{"--files-from", "list.txt"}, "", "list.txt", Format::kText},
        {{"--files-from=-"}, "", "-", Format::kText},
        {{"--format", "json", "a"}, "", "", Format::kJson},
        {{"--format=csv", "a"}, "", "", Format::kCsv},
        {{"--format=text", "a"}, "", "", Format::kText},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.args);
        const std::string shown = ::testing::PrintToString(c.args);
        ASSERT_TRUE(parsed.ok) << shown << ": " << parsed.error;
        EXPECT_EQ(parsed.arguments.outputFolder, c.outputFolder) << shown;
        // "--files-from list.txt" expects false here, "-o out" expects true. An empty folder name
        // is a usage error, so emptiness can stand for absence.
        EXPECT_EQ(parsed.arguments.toFolder, !c.outputFolder.empty()) << shown;
        // The option may be given more than once, so the parser keeps a list: one entry for a row
        // with a path list, none for the others.
        EXPECT_EQ(parsed.arguments.pathLists,
                  c.pathList.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.pathList})
            << shown;
        EXPECT_EQ(parsed.arguments.hasPathList, !c.pathList.empty()) << shown;
        EXPECT_EQ(parsed.arguments.format, c.format) << shown;
    }
}

// The first '--' is dropped and what follows is kept as paths, even a second '--': {"--", "--"}
// leaves one path, "--". A lone '-' keeps its place among the paths.
TEST(Arguments, DashIsAPathAndDoubleDashEndsTheOptions) {
    const struct {
        std::vector<std::string> args;
        Paths paths;
        // Neither '-' nor '--' counts as an option here; in these rows it is -q that sets this.
        bool batchOption;
        bool quiet;
    } cases[] = {
        {{"-"}, {"-"}, false, false},
        {{"-", "report.txt"}, {"-", "report.txt"}, false, false},
        {{"a.bmp", "-"}, {"a.bmp", "-"}, false, false},
        {{"-q", "-"}, {"-"}, true, true},
        {{"--", "-q"}, {"-q"}, false, false},
        {{"--", "--"}, {"--"}, false, false},
        {{"--", "-o", "x"}, {"-o", "x"}, false, false},
        {{"-q", "--", "--quiet", "-"}, {"--quiet", "-"}, true, true},
        // Options may follow the paths.
        {{"a.bmp", "-q", "b.bmp"}, {"a.bmp", "b.bmp"}, true, true},
        {{"a.bmp", "b.bmp"}, {"a.bmp", "b.bmp"}, false, false},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.args);
        const std::string shown = ::testing::PrintToString(c.args);
        ASSERT_TRUE(parsed.ok) << shown << ": " << parsed.error;
        EXPECT_EQ(parsed.arguments.paths, c.paths) << shown;
        EXPECT_EQ(parsed.arguments.batchOption, c.batchOption) << shown;
        EXPECT_EQ(parsed.arguments.quiet, c.quiet) << shown;
    }
}

TEST(Arguments, ProgressHelpAndVersionSwitches) {
    // Two paths and no switch: the mode stays automatic.
    EXPECT_EQ(Parse({"a", "b"}).arguments.progress, ProgressMode::kAuto);
    EXPECT_EQ(Parse({"--progress", "a"}).arguments.progress, ProgressMode::kOn);
    EXPECT_EQ(Parse({"--no-progress", "a"}).arguments.progress, ProgressMode::kOff);
    // Of two opposite switches the later one wins.
    EXPECT_EQ(Parse({"--progress", "--no-progress", "a"}).arguments.progress, ProgressMode::kOff);
    EXPECT_TRUE(Parse({"--check", "a"}).arguments.check);
    // -Z is refused without --check, so both are given. The next line has them the other way
    // round: the rule can be applied only after the last word is read.
    EXPECT_TRUE(Parse({"--check", "-Z", "a"}).arguments.print0);
    EXPECT_TRUE(Parse({"--print0", "--check", "a"}).arguments.print0);
    // A path list is input enough, so no path is named here.
    EXPECT_TRUE(Parse({"--files-from", "l", "-0"}).arguments.nulSeparated);
    EXPECT_TRUE(Parse({"--files-from", "l", "--null"}).arguments.nulSeparated);
    // Help and version need no bitmap, and outrank the rules that join options.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"-o", "", "--help"}, {"-0", "-h"}}) {
        // Without the help switch, an empty report folder and a lone -0 are both usage errors;
        // with it the same words must be accepted.
        const Parsed parsed = Parse(args);
        EXPECT_TRUE(parsed.ok && parsed.arguments.help) << ::testing::PrintToString(args);
    }
    EXPECT_TRUE(Parse({"--version"}).arguments.version);
    EXPECT_TRUE(Parse({"-V"}).arguments.version);
}

// Covers unknown options, missing, unwanted or bad values, and options that don't go together. A
// stacked "-qx" is reported by the letter at fault, '-x', not by the whole word.
TEST(Arguments, EveryUsageErrorIsNamed) {
    const struct {
        std::vector<std::string> args;
        // The full message, quotes included, so a change of wording in the parser needs the same
        // change here.
        std::string error;
    } cases[] = {
        {{}, "no bitmap given"},
        {{"-q"}, "no bitmap given"},
        {{"--bogus", "a"}, "unknown option '--bogus'"},
        {{"-x", "a"}, "unknown option '-x'"},
        {{"-qx", "a"}, "unknown option '-x'"},
        {{"--Quiet", "a"}, "unknown option '--Quiet'"},
        {{"--quiet=yes", "a"}, "option '--quiet' takes no value"},
        {{"--recursive=", "a"}, "option '--recursive' takes no value"},
        {{"--help=me"}, "option '--help' takes no value"},
        {{"a", "-o"}, "option '-o' needs a value"},
        {{"a", "--output-dir"}, "option '--output-dir' needs a value"},
        {{"a", "-j"}, "option '-j' needs a value"},
        {{"a", "--format"}, "option '--format' needs a value"},
        {{"--files-from"}, "option '--files-from' needs a value"},
        {{"-j", "0", "a"}, "invalid number of jobs '0' (1 to 1024)"},
        {{"-j", "1025", "a"}, "invalid number of jobs '1025' (1 to 1024)"},
        {{"-j", "-1", "a"}, "invalid number of jobs '-1' (1 to 1024)"},
        {{"-j", "+4", "a"}, "invalid number of jobs '+4' (1 to 1024)"},
        {{"-j", "4x", "a"}, "invalid number of jobs '4x' (1 to 1024)"},
        {{"--jobs=", "a"}, "invalid number of jobs '' (1 to 1024)"},
        {{"-j", "99999999999999999999", "a"},
         "invalid number of jobs '99999999999999999999' (1 to 1024)"},
        {{"--format", "xml", "a"}, "unknown format 'xml' (text, json or csv)"},
        {{"--format=JSON", "a"}, "unknown format 'JSON' (text, json or csv)"},
        {{"-o", "", "a"}, "the report folder is an empty path"},
        {{"--output-dir=", "a"}, "the report folder is an empty path"},
        {{"--check", "-o", "out", "a"}, "--check writes no reports, so it takes no -o"},
        {{"-0", "a"}, "-0 goes with --files-from"},
        {{"--check", "--format", "text", "a"}, "--check writes its own lines, so it takes no --format"},
        {{"--format=json", "--check", "a"}, "--check writes its own lines, so it takes no --format"},
        {{"--fail-on", "warning", "a"}, "--fail-on goes with --check"},
        {{"-Z", "a"}, "-Z goes with --check"},
        {{"--print0", "--format", "json", "a"}, "-Z goes with --check"},
        {{"--check", "--fail-on=notice", "a"}, "unknown level 'notice' (error or warning)"},
        {{"-q", "-", "-"}, "standard input ('-') can be read only once"},
        {{"--files-from", "-", "-"}, "standard input ('-') can be read only once"},
        {{"--files-from", "-", "--files-from", "-"}, "standard input ('-') can be read only once"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.args);
        // The checks go on after a failure, so one run shows each row that differs.
        EXPECT_FALSE(parsed.ok) << ::testing::PrintToString(c.args);
        // Bad values are shown as typed: the job count of twenty nines doesn't fit in 64 bits and
        // must still come back digit for digit, not wrapped into some number.
        EXPECT_EQ(parsed.error, c.error) << ::testing::PrintToString(c.args);
    }
}

// The help lists each option of the table once, in the help's layout: the forms from column 3,
// the description from column 26, continuation lines indented to it.
TEST(Arguments, HelpShowsEachOptionOnceWithItsForms) {
    const std::string help = bmpreport::HelpText();
    // Each piece starts and ends with a newline, so it matches only whole lines: text put before
    // the forms or after the description breaks the match.
    const char* const lines[] = {
        "\n  -o, --output-dir DIR   write one report per bitmap into DIR (created if\n"
        "                         missing), named after the bitmap with .txt, .json or\n",
        "\n  -r, --recursive        walk folders, reporting the files named *.bmp, *.dib\n"
        "                         and *.rle (any case)\n",
        "\n      --files-from FILE  read the paths from FILE ('-': standard input), one a\n"
        "                         line (a CR before the newline is dropped); may be\n"
        "                         given more than once\n",
        "\n  -j, --jobs N           make reports on N threads (default: one per processor)\n",
        "\n      --format FORMAT    text (the default), json (JSON Lines) or csv\n",
        "\n  -q, --quiet            no message for each bitmap that failed, and no summary\n",
        "\n  -V, --version          show the version and exit\n",
        "\n  --                     end the options (for names that start with '-')\n",
    };
    for (const char* line : lines) EXPECT_NE(help.find(line), std::string::npos) << line;
    // Each option has one line of its own, which starts with its forms.
    for (const char* name : {"--output-dir", "--recursive", "--follow", "--files-from", "--null",
                             "--jobs", "--format", "--check", "--print0", "--fail-on", "--headers-only",
                             "--progress", "--no-progress",
                             "--quiet", "--help", "--version"}) {
        // Counts the lines that list this option; mentions of it inside descriptions are sorted
        // out below.
        std::size_t lines = 0;
        // Goes on one character after each hit, so every mention in the text is looked at.
        for (std::size_t at = help.find(name); at != std::string::npos;
             at = help.find(name, at + 1)) {
            // On the very first line rfind finds nothing and returns npos; adding 1 wraps it to 0,
            // the start of the text.
            const std::size_t lineStart = help.rfind('\n', at) + 1;
            const std::string before = help.substr(lineStart, at - lineStart);
            const char after = help[at + std::string(name).size()];
            // An option's own line has six characters before the long name: six spaces, or two
            // spaces, a dash, a letter, a comma and a space, as in "  -q, --quiet". The character
            // after the name must be a space or newline, so a longer name with the same beginning
            // doesn't count.
            if ((before == "      " || (before.size() == 6 && before.compare(0, 3, "  -") == 0 &&
                                        before.compare(4, 2, ", ") == 0)) &&
                (after == ' ' || after == '\n')) {
                ++lines;
            }
        }
        // 0 would mean an option missing from the help, 2 one listed twice.
        EXPECT_EQ(lines, 1u) << name;
    }
    // The first and the last place of the heading must agree, so it can't appear twice.
    EXPECT_EQ(help.find("Options:\n"), help.rfind("Options:\n"));
    EXPECT_NE(help.find("\nExit status:\n  0  "), std::string::npos);
}

}  // namespace

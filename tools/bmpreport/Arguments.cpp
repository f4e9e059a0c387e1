/*
 * Turns the command line into a filled Arguments, or into one message saying why it can't be, and
 * builds the text of --help. One table of options drives both: ParseArguments splits each argument
 * into an option and its value, FindOption looks the option up in the table, and Apply stores it
 * under its long name, so short and long forms end in the same branch. Combinations of options are
 * judged only after the last argument has been read, so the order in which options are given does
 * not matter to those checks.
 */
#include "Arguments.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace bmpreport {

// The extern declaration in Arguments.h gives this constant external linkage; without that include
// a const at namespace scope would stay local to this file and Command.cpp would not link.
const char kUsage[] =
    "Usage: bmpreport [OPTIONS] BITMAP...\n"
    "       bmpreport [--] BITMAP REPORT\n"
    "       bmpreport --help | --version\n";

// Ends with the "Options:" heading because HelpText appends the lines made from the table straight
// after it, then kHelpEnd.
const char kHelp[] =
    "Report on Windows bitmap (BMP) files: their headers with readable glosses, the\n"
    "palette, color statistics of a pixel sample and the file's structure. Bitmaps are\n"
    "only ever read.\n"
    "\n"
    "  bmpreport photo.bmp | less           the report on standard output\n"
    "  bmpreport *.bmp > reports.txt        several reports, one after the other\n"
    "  bmpreport -r -o reports/ scans/      a report file for every bitmap in scans/\n"
    "  find . -name '*.bmp' -print0 | bmpreport -0 --files-from - -o reports/\n"
    "  bmpreport --format json -r scans/    one JSON object per bitmap and line\n"
    "  bmpreport --check -r uploads/        one line per bitmap: ok, or what is wrong\n"
    "  bmpreport photo.bmp report.txt       the report into report.txt, as the\n"
    "                                       library function BMPReport writes it\n"
    "\n"
    "With one BITMAP, or several, the reports go to standard output in the order given.\n"
    "A BITMAP of '-' is standard input.\n"
    "Two paths and no option write the report on the first into the file named by the\n"
    "second (created, or replaced when it holds a report), show the library's banner on\n"
    "standard output and tell a failure there with a line that starts with \"Error: \"\n"
    "-- unless the second is anything else that exists (a link too) but a device or\n"
    "/dev/stdout, /dev/stderr or /dev/fd/N: then both are reported, and the second is\n"
    "never replaced or written through. A REPORT of '-' is standard output.\n"
    "\n"
    "The report holds, in this order:\n"
    "  - a title block with the file name\n"
    "  - FILE HEADER INFORMATION and INFO HEADER INFORMATION: the header fields\n"
    "    with readable glosses\n"
    "  - IMAGE CHARACTERISTICS and COLOR DEPTH INFORMATION\n"
    "  - PALETTE INFORMATION: up to 16 entries, for 8 bits per pixel or fewer\n"
    "  - PIXEL DATA ANALYSIS and PIXEL COLOR STATISTICS: a sample of up to 10000\n"
    "    pixels, for 24 and 32 bits per pixel\n"
    "  - FILE STRUCTURE SUMMARY, then a closing rule\n"
    "A file that cannot be opened or is not a bitmap gets a report of one error line\n"
    "instead. The report shows the 40 bytes after the file header as stored; for a\n"
    "header of another layout (core, os2 or unknown) one line after the report says\n"
    "what it declares, as in\n"
    "  Declared header: core (12 bytes), 127 x 64, 8 bits, none\n"
    "(not in the two-path form, which writes the report alone).\n"
    "\n"
    "Options:\n";

// After the options, which come from their table.
const char kHelpEnd[] =
    "  --                     end the options (for names that start with '-')\n"
    "\n"
    "Exit status:\n"
    "  0  every report was made in full (with --check: no bitmap failed or has an\n"
    "     error)\n"
    "  1  a report holds an error line, or a path could not be read, walked or\n"
    "     written (with --check: a bitmap failed or has an error, or with\n"
    "     --fail-on warning a warning)\n"
    "  2  the command line was wrong\n";

namespace {

// Every option, once: the parser reads its forms from here and the help its lines.
struct Option {
    char letter;  // 0: no short form
    // With its leading dashes, spelled exactly as Apply compares it.
    const char* name;
    // Apply gets a null value when this is false, so an option whose branch there reads the value
    // must have true here.
    bool takesValue;
    const char* valueName;  // in the help
    const char* help;       // its lines, each after the first indented by the help
};

// The order here is the order of the help. A new entry also needs a branch in Apply: without one
// the option would be accepted and do nothing but set batchOption.
constexpr Option kOptions[] = {
    {'o', "--output-dir", true, "DIR",
     "write one report per bitmap into DIR (created if\n"
     "missing), named after the bitmap with .txt, .json or\n"
     ".csv appended; a folder named on the command line is\n"
     "mirrored below DIR"},
    {'r', "--recursive", false, nullptr,
     "walk folders, reporting the files named *.bmp, *.dib\n"
     "and *.rle (any case)"},
    {'L', "--follow", false, nullptr,
     "follow symbolic links found while walking (to files and\n"
     "folders), reporting each file and folder once; without\n"
     "it they are left out"},
    {0, "--files-from", true, "FILE",
     "read the paths from FILE ('-': standard input), one a\n"
     "line (a CR before the newline is dropped); may be\n"
     "given more than once"},
    {'0', "--null", false, nullptr, "the paths in FILE end with a NUL byte (find -print0)"},
    {'j', "--jobs", true, "N", "make reports on N threads (default: one per processor)"},
    {0, "--format", true, "FORMAT", "text (the default), json (JSON Lines) or csv"},
    {0, "--check", false, nullptr,
     "instead of reports, one line per bitmap: PATH: ok,\n"
     "PATH: warning: or PATH: error: and the anomalies\n"
     "found, or PATH: failed: and why; a ': ' inside PATH\n"
     "is written ':\\x20', so PATH ends at the first ': '; at\n"
     "the end, when one is not ok, the count of each verdict\n"
     "on standard error"},
    {'Z', "--print0", false, nullptr,
     "with --check, end each path with a NUL byte instead of\n"
     "': ', and write it as stored (PATH\\0ok)"},
    {0, "--fail-on", true, "LEVEL",
     "with --check, exit 1 for a bitmap with an anomaly of\n"
     "LEVEL or worse: error (the default) or warning"},
    {0, "--headers-only", false, nullptr,
     "with --format json or csv or --check, read the headers\n"
     "but do not decode the pixels"},
    {0, "--progress", false, nullptr,
     "show progress on standard error even when it is not a\n"
     "terminal"},
    {0, "--no-progress", false, nullptr, "never show progress"},
    {'q', "--quiet", false, nullptr, "no message for each bitmap that failed, and no summary"},
    {'h', "--help", false, nullptr, "show this help and exit"},
    {'V', "--version", false, nullptr, "show the version and exit"},
};

// The column where the descriptions start.
constexpr std::size_t kHelpColumn = 25;

// Adds one option's lines to the help, with the descriptions lined up at kHelpColumn. For example
// "  -r, --recursive" is 17 characters long, so 8 spaces follow it.
void AppendOptionHelp(const Option& option, std::string& help) {
    // Both beginnings are six characters wide, so the long names line up whether or not there is a
    // letter.
    std::string forms = option.letter != 0 ? std::string("  -") + option.letter + ", " : "      ";
    forms += option.name;
    if (option.takesValue) forms += std::string(" ") + (option.valueName ? option.valueName : "VALUE");
    help += forms;
    const char* text = option.help != nullptr ? option.help : "";
    if (*text == 0) {
        help += '\n';
        return;
    }
    // Forms too long to leave two spaces before the column get two spaces anyway, and their
    // description starts further right. "      --files-from FILE", at 23 characters, just fits.
    help.append(forms.size() + 2 <= kHelpColumn ? kHelpColumn - forms.size() : 2, ' ');
    // Cuts the description at its newlines. A newline at the very end would add no empty line, as
    // the loop then stops at the terminating zero.
    for (const char* line = text; *line != 0;) {
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) end = line + std::strlen(line);
        if (line != text) help.append(kHelpColumn, ' ');
        help.append(line, static_cast<std::size_t>(end - line));
        help += '\n';
        line = *end != 0 ? end + 1 : end;
    }
}

// Takes a plain decimal number from 1 to 1024 and leaves *jobs alone otherwise. Zero is refused,
// so the 0 that stands for one job per processor comes only from the default.
bool ParseJobs(const char* text, unsigned* jobs) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // strtoul itself skips leading blanks and takes a sign, so the first character must be a
    // digit; this also refuses an empty text. The test of *end refuses a tail, as in "4x", and a
    // number too large for the type comes back as ULONG_MAX, which is over the limit.
    if (text[0] < '0' || text[0] > '9' || *end != 0 || value == 0 || value > 1024) return false;
    *jobs = static_cast<unsigned>(value);
    return true;
}

// The match is exact, so "JSON" is refused; *format keeps its value then.
bool ParseFormat(const char* text, Format* format) {
    if (std::strcmp(text, "text") == 0) *format = Format::kText;
    else if (std::strcmp(text, "json") == 0) *format = Format::kJson;
    else if (std::strcmp(text, "csv") == 0) *format = Format::kCsv;
    else return false;
    return true;
}

// One option, by its long name, with its value if it takes one.
bool Apply(const std::string& name, const char* value, Arguments& arguments, std::string& error) {
    // Help and version return before batchOption is set: they do not turn the paths into a batch.
    if (name == "--help") {
        arguments.help = true;
        return true;
    }
    if (name == "--version") {
        arguments.version = true;
        return true;
    }
    // From here on any option, even --quiet alone, makes two paths two bitmaps instead of a bitmap
    // and its report.
    arguments.batchOption = true;
    if (name == "--output-dir") {
        arguments.toFolder = true;
        arguments.outputFolder = value;
    } else if (name == "--recursive") {
        arguments.recursive = true;
    } else if (name == "--follow") {
        arguments.followLinks = true;
    } else if (name == "--files-from") {
        arguments.hasPathList = true;
        // Lists add up, while a repeated -o, -j or --format replaces the earlier value.
        arguments.pathLists.push_back(value);
    } else if (name == "--null") {
        arguments.nulSeparated = true;
    } else if (name == "--jobs") {
        if (!ParseJobs(value, &arguments.jobs)) {
            error = "invalid number of jobs '" + std::string(value) + "' (1 to 1024)";
            return false;
        }
    } else if (name == "--format") {
        arguments.formatGiven = true;
        if (!ParseFormat(value, &arguments.format)) {
            error = "unknown format '" + std::string(value) + "' (text, json or csv)";
            return false;
        }
    } else if (name == "--check") {
        arguments.check = true;
    } else if (name == "--print0") {
        arguments.print0 = true;
    } else if (name == "--fail-on") {
        arguments.failOnSet = true;
        if (std::strcmp(value, "warning") == 0) {
            arguments.failOnWarning = true;
        } else if (std::strcmp(value, "error") == 0) {
            // Set explicitly so that the last --fail-on wins, also after an earlier "warning".
            arguments.failOnWarning = false;
        } else {
            error = "unknown level '" + std::string(value) + "' (error or warning)";
            return false;
        }
    } else if (name == "--headers-only") {
        arguments.headersOnly = true;
    } else if (name == "--progress") {
        arguments.progress = ProgressMode::kOn;
    } else if (name == "--no-progress") {
        arguments.progress = ProgressMode::kOff;
    } else if (name == "--quiet") {
        arguments.quiet = true;
    }
    return true;
}

// Searches by letter when one is given, else by the whole long name; abbreviations such as
// "--recurs" are not found. Entries without a letter can't match a short option, since 0 means a
// search by name.
const Option* FindOption(const std::string& name, char letter) {
    for (const Option& option : kOptions) {
        if (letter != 0 ? option.letter == letter : name == option.name) return &option;
    }
    return nullptr;
}

}  // namespace

std::string HelpText() {
    std::string help = kHelp;
    for (const Option& option : kOptions) AppendOptionHelp(option, help);
    return help + kHelpEnd;
}

// Fills arguments as it reads, so after a false return they may be partly set. Paths and options
// may be mixed until "--".
bool ParseArguments(int argc, char** argv, Arguments& arguments, std::string& error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" is a path, meaning a standard stream, and so is an empty argument.
        if (optionsEnded || arg[0] != '-' || arg[1] == 0) {
            arguments.paths.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        // A value follows after '=' or in the next argument (a short option's also right after
        // its letter), and short options stack, as in -rL or -j4.
        const bool isLong = arg[1] == '-';
        // For a long option the condition stays true and the body runs once, left by the break at
        // its end or by a return. For short options each pass handles one letter.
        for (const char* letter = arg + 1; isLong || *letter != 0; ++letter) {
            std::string name = isLong ? arg : std::string("-") + *letter;
            const char* value = nullptr;
            if (isLong) {
                if (const char* equals = std::strchr(arg, '=')) {
                    name.assign(arg, static_cast<std::size_t>(equals - arg));
                    // "--output-dir=" gives an empty value, not a missing one, so the next
                    // argument is not taken in its place.
                    value = equals + 1;
                }
            } else if (letter[1] != 0) {
                // Only a candidate: in "-j4" it is the value "4", but in "-rL" the "L" is the next
                // option, and the table entry of "r" decides that.
                value = letter + 1;
            }
            const Option* option = FindOption(name, isLong ? 0 : *letter);
            if (option == nullptr) {
                error = "unknown option '" + name + "'";
                return false;
            }
            // Limited to long options, because what follows a short flag is more letters and not a
            // value.
            if (!option->takesValue && value != nullptr && isLong) {
                error = "option '" + name + "' takes no value";
                return false;
            }
            if (option->takesValue && value == nullptr) {
                if (i + 1 == argc) {
                    error = "option '" + name + "' needs a value";
                    return false;
                }
                // The next argument is taken whatever it looks like, which lets "--files-from -"
                // work; "-o -r" therefore names a folder "-r". Advancing i keeps the outer loop
                // from reading it again.
                value = argv[++i];
            }
            if (!Apply(option->name, option->takesValue ? value : nullptr, arguments, error)) {
                return false;
            }
            if (isLong || option->takesValue) break;  // the rest of the argument was its value
        }
    }
    // Help and version skip the checks below, so they need no bitmap. An unknown option anywhere
    // before "--" has already failed by now.
    if (arguments.help || arguments.version) return true;
    if (arguments.toFolder && arguments.outputFolder.empty()) {
        error = "the report folder is an empty path";
        return false;
    }
    if (arguments.toFolder && arguments.check) {
        error = "--check writes no reports, so it takes no -o";
        return false;
    }
    // Tests formatGiven rather than the format, so "--format text" is refused too, though it
    // equals the default.
    if (arguments.check && arguments.formatGiven) {
        error = "--check writes its own lines, so it takes no --format";
        return false;
    }
    if (arguments.print0 && !arguments.check) {
        error = "-Z goes with --check";
        return false;
    }
    if (arguments.failOnSet && !arguments.check) {
        error = "--fail-on goes with --check";
        return false;
    }
    if (arguments.nulSeparated && !arguments.hasPathList) {
        error = "-0 goes with --files-from";
        return false;
    }
    if (arguments.paths.empty() && !arguments.hasPathList) {
        error = "no bitmap given";
        return false;
    }
    // Counts each use of "-" as an input, over lists and bitmaps together: "--files-from - -"
    // counts two and is refused.
    int standardInputs = 0;
    for (const std::string& list : arguments.pathLists) standardInputs += list == "-";
    // The same test by which RunArguments picks the two-path form. There a second "-" is standard
    // output, so "bmpreport - -" passes and reads standard input once; the two tests must stay
    // alike.
    if (arguments.batchOption || arguments.paths.size() != 2) {
        for (const std::string& path : arguments.paths) standardInputs += path == "-";
    }
    if (standardInputs > 1) {
        error = "standard input ('-') can be read only once";
        return false;
    }
    return true;
}

}  // namespace bmpreport

#include "Arguments.h"

#include <cstdlib>
#include <cstring>

namespace bmpreport {

const char kUsage[] =
    "Usage: bmpreport [OPTIONS] BITMAP...\n"
    "       bmpreport [--] BITMAP REPORT\n"
    "       bmpreport --help | --version\n";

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
    "Two paths and no option write the report on the first into the file named by the\n"
    "second (created or replaced), show the library's banner on standard output and\n"
    "tell a failure there with a line that starts with \"Error: \" -- unless the second\n"
    "is an existing bitmap, which is never replaced: then both are reported. A REPORT of\n"
    "'-' is standard output.\n"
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
    "instead.\n"
    "\n"
    "Options:\n"
    "  -o, --output-dir DIR   write one report per bitmap into DIR (created if\n"
    "                         missing), named after the bitmap with .txt, .json or\n"
    "                         .csv appended; a folder named on the command line is\n"
    "                         mirrored below DIR\n"
    "  -r, --recursive        walk folders, reporting the files named *.bmp, *.dib\n"
    "                         and *.rle (any case)\n"
    "  -L, --follow           follow symbolic links to folders while walking\n"
    "      --files-from FILE  read the paths from FILE ('-': standard input), one a\n"
    "                         line\n"
    "  -0, --null             the paths in FILE end with a NUL byte (find -print0)\n"
    "  -j, --jobs N           make reports on N threads (default: one per processor)\n"
    "      --format FORMAT    text (the default), json (JSON Lines) or csv\n"
    "      --check            instead of reports, one line per bitmap: PATH: ok, or\n"
    "                         the anomalies found, or the error\n"
    "      --progress         show progress on standard error even when it is not a\n"
    "                         terminal\n"
    "      --no-progress      never show progress\n"
    "  -q, --quiet            no summary of failed bitmaps at the end\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "  --                     end the options (for names that start with '-')\n"
    "\n"
    "Exit status:\n"
    "  0  every report was made in full (with --check: every bitmap is ok)\n"
    "  1  a report holds an error line, or a path could not be read, walked or\n"
    "     written (with --check: a bitmap is not ok)\n"
    "  2  the command line was wrong\n";

namespace {

bool ParseJobs(const char* text, unsigned* jobs) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || *end != 0 || value == 0 || value > 1024) return false;
    *jobs = static_cast<unsigned>(value);
    return true;
}

bool ParseFormat(const char* text, Format* format) {
    if (std::strcmp(text, "text") == 0) *format = Format::kText;
    else if (std::strcmp(text, "json") == 0) *format = Format::kJson;
    else if (std::strcmp(text, "csv") == 0) *format = Format::kCsv;
    else return false;
    return true;
}

}  // namespace

bool ParseArguments(int argc, char** argv, const std::vector<std::u16string>* wide,
                    Arguments& arguments, std::string& error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (optionsEnded || arg[0] != '-' || arg[1] == 0) {
            arguments.paths.push_back(arg);
            if (wide != nullptr) arguments.widePaths.push_back((*wide)[static_cast<std::size_t>(i)]);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        // The value of an option: after '=' or in the next argument.
        const char* value = nullptr;
        const auto takeValue = [&](const char* inline_value) {
            if (inline_value != nullptr) {
                value = inline_value;
            } else if (i + 1 < argc) {
                value = argv[++i];
            }
            return value != nullptr;
        };
        if (arg[1] == '-') {
            std::string name = arg;
            const char* equals = std::strchr(arg, '=');
            if (equals != nullptr) name.assign(arg, static_cast<std::size_t>(equals - arg));
            const char* inlineValue = equals != nullptr ? equals + 1 : nullptr;
            const bool takesValue = name == "--output-dir" || name == "--files-from" ||
                                    name == "--jobs" || name == "--format";
            if (!takesValue && inlineValue != nullptr) {
                error = "option '" + name + "' takes no value";
                return false;
            }
            if (takesValue && !takeValue(inlineValue)) {
                error = "option '" + name + "' needs a value";
                return false;
            }
            if (name == "--help") {
                arguments.help = true;
            } else if (name == "--version") {
                arguments.version = true;
            } else if (name == "--output-dir") {
                arguments.toFolder = true;
                arguments.outputFolder = value;
            } else if (name == "--recursive") {
                arguments.recursive = true;
            } else if (name == "--follow") {
                arguments.followLinks = true;
            } else if (name == "--files-from") {
                arguments.hasPathList = true;
                arguments.pathList = value;
            } else if (name == "--null") {
                arguments.nulSeparated = true;
            } else if (name == "--jobs") {
                if (!ParseJobs(value, &arguments.jobs)) {
                    error = "invalid number of jobs '" + std::string(value) + "' (1 to 1024)";
                    return false;
                }
            } else if (name == "--format") {
                if (!ParseFormat(value, &arguments.format)) {
                    error = "unknown format '" + std::string(value) + "' (text, json or csv)";
                    return false;
                }
            } else if (name == "--check") {
                arguments.check = true;
            } else if (name == "--progress") {
                arguments.progress = ProgressMode::kOn;
            } else if (name == "--no-progress") {
                arguments.progress = ProgressMode::kOff;
            } else if (name == "--quiet") {
                arguments.quiet = true;
            } else {
                error = "unknown option '" + name + "'";
                return false;
            }
            if (name != "--help" && name != "--version") arguments.batchOption = true;
            continue;
        }
        // Short options, several in one argument as in -rL; a value may follow in the same one.
        for (const char* letter = arg + 1; *letter != 0; ++letter) {
            const char option = *letter;
            const char* rest = letter[1] != 0 ? letter + 1 : nullptr;
            if (option == 'h') {
                arguments.help = true;
                continue;
            }
            if (option == 'V') {
                arguments.version = true;
                continue;
            }
            arguments.batchOption = true;
            if (option == 'r') {
                arguments.recursive = true;
            } else if (option == 'L') {
                arguments.followLinks = true;
            } else if (option == '0') {
                arguments.nulSeparated = true;
            } else if (option == 'q') {
                arguments.quiet = true;
            } else if (option == 'o' || option == 'j') {
                if (!takeValue(rest)) {
                    error = std::string("option '-") + option + "' needs a value";
                    return false;
                }
                if (option == 'o') {
                    arguments.toFolder = true;
                    arguments.outputFolder = value;
                } else if (!ParseJobs(value, &arguments.jobs)) {
                    error = "invalid number of jobs '" + std::string(value) + "' (1 to 1024)";
                    return false;
                }
                break;
            } else {
                error = std::string("unknown option '-") + option + "'";
                return false;
            }
        }
    }
    if (arguments.help || arguments.version) return true;
    if (arguments.toFolder && arguments.outputFolder.empty()) {
        error = "the report folder is an empty path";
        return false;
    }
    if (arguments.toFolder && arguments.check) {
        error = "--check writes no reports, so it takes no -o";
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
    return true;
}

}  // namespace bmpreport

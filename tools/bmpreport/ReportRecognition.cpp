#include "ReportRecognition.h"

#include <string>
#include <vector>

#include "JsonKeys.h"
#include "PathList.h"
#include "QuorlinBMPStatsAnalysis.hpp"
#include "render/TextView.h"
#include "report/ReportFrame.h"

namespace bmpreport {
namespace {

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The text with each of its newlines written as newline.
std::string WithNewline(std::string_view text, std::string_view newline) {
    std::string lines;
    for (const char c : text) {
        if (c == '\n') lines += newline;
        else lines += c;
    }
    return lines;
}

bool IsHexDigits(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

bool IsErrorLine(std::string_view text, std::string_view newline) {
    for (const qbs::ErrorLine& line : qbs::kErrorLines) {
        const std::string start = WithNewline(line.start, newline);
        const std::string end = WithNewline(line.end, newline);
        if (text.size() < start.size() + end.size() || !StartsWith(text, start) ||
            !EndsWith(text, end)) {
            continue;
        }
        const std::string_view value = text.substr(start.size(), text.size() - start.size() - end.size());
        switch (line.value) {
            case qbs::ErrorValue::kNone:
                if (value.empty()) return true;
                break;
            case qbs::ErrorValue::kPath:
                // One line: notes that only begin like the line are no report. The line of a
                // name that holds a newline is then not known again, which keeps it, at worst.
                if (value.find('\n') == std::string_view::npos) return true;
                break;
            case qbs::ErrorValue::kMagic:
                if (value.size() == 4 && IsHexDigits(value)) return true;
                break;
        }
    }
    return false;
}

// From the title block to the closing rule; one report, not several one after the other.
bool IsFullTextReport(std::string_view text, std::string_view newline) {
    const std::string title = WithNewline(qbs::kTitleBlock, newline);
    const std::string start = title + qbs::kFileLineStart;
    const std::string closing = WithNewline(qbs::kClosingRule, newline);
    if (!StartsWith(text, start) || !EndsWith(text, closing)) return false;
    const std::size_t end = text.size() - closing.size();
    if (end < start.size()) return false;
    return text.substr(start.size(), end - start.size()).find(title) == std::string_view::npos;
}

// The text without its last line when that is the line the text view ends with: what the header
// declares. False for any other text.
bool WithoutDeclaredHeaderLine(std::string_view text, std::string_view newline,
                               std::string_view* report) {
    if (!EndsWith(text, newline) || text.size() == newline.size()) return false;
    const std::size_t end = text.size() - newline.size();
    const std::size_t previous = text.rfind('\n', end - 1);
    const std::size_t start = previous == std::string_view::npos ? 0 : previous + 1;
    const std::string_view line = text.substr(start, end - start);
    if (!StartsWith(line, qbs::kDeclaredHeaderLineStart) ||
        line.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    *report = text.substr(0, start);
    return true;
}

// A text report of the text view: the report alone, or followed by what the header declares,
// which the view says after a full report and after the error line of a header shorter than the
// 40 bytes the report reads, the one failure whose header is still read.
bool IsTextView(std::string_view text, std::string_view newline) {
    if (IsFullTextReport(text, newline) || IsErrorLine(text, newline)) return true;
    std::string_view report;
    if (!WithoutDeclaredHeaderLine(text, newline, &report)) return false;
    const qbs::ErrorLine* shortHeader = qbs::ErrorLineOf(qbs::Failure::kCannotReadInfoHeader);
    return IsFullTextReport(report, newline) ||
           report == WithNewline(std::string(shortHeader->start) + shortHeader->end, newline);
}

// Every key that each JSON line holds: those of the line of a bitmap that did not open, the
// fewest a line has.
const std::vector<std::string>& KeysOfEveryJsonLine() {
    static const std::vector<std::string> keys = [] {
        quorlinbmpstats::Options options;
        options.Renderings(QBS_RENDER_JSON);
        const quorlinbmpstats::Analysis failed =
            quorlinbmpstats::Analysis::OfOpenError("", 0, options);
        std::vector<std::string> found;
        ReadObjectKeys(failed.Json(), &found);
        return found;
    }();
    return keys;
}

bool IsJsonLine(std::string_view text) {
    if (text.empty() || text.find('\n') != text.size() - 1) return false;
    std::vector<std::string> keys;
    if (!ReadObjectKeys(text.substr(0, text.size() - 1), &keys)) return false;
    for (const std::string& needed : KeysOfEveryJsonLine()) {
        bool found = false;
        for (const std::string& key : keys) found = found || key == needed;
        if (!found) return false;
    }
    return true;
}

// The fields of the CSV record at the start of text (RFC 4180: a quoted field may hold commas,
// doubled quotes and line ends), and in *length the bytes up to and with its CR LF; 0 when text
// does not start with a whole record.
std::size_t CsvFields(std::string_view text, std::size_t* length) {
    std::size_t fields = 1;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') continue;
            if (i + 1 < text.size() && text[i + 1] == '"') ++i;
            else quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            ++fields;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            *length = i + 2;
            return fields;
        } else if (c == '\r' || c == '\n') {
            return 0;
        }
    }
    return 0;
}

bool IsCsvTable(std::string_view text) {
    static const std::string header = quorlinbmpstats::CsvHeader();
    const std::string_view headerRow(header);
    if (!StartsWith(text, headerRow)) return false;
    std::size_t length = 0;
    const std::size_t width = CsvFields(headerRow, &length);
    const std::string_view row = text.substr(headerRow.size());
    return width != 0 && CsvFields(row, &length) == width && length == row.size();
}

}  // namespace

std::size_t LongestReport() { return 16 * 1024 + 12 * LongestPath(); }

bool IsWholeReport(std::string_view bytes) {
    if (bytes.size() > LongestReport()) return false;
    for (const std::string_view newline : {std::string_view("\n"), std::string_view("\r\n")}) {
        if (IsTextView(bytes, newline)) return true;
    }
    return IsJsonLine(bytes) || IsCsvTable(bytes);
}

}  // namespace bmpreport

// Whether a file holds a report of this command, which a new report may then replace: one whole
// report of one of its formats, framed as the core writes it, and nothing else. A file that only
// starts like one (notes that begin "Error: Cannot open file '", a JSON file of the user's that
// begins {"path":, a table saved from standard output) is no report.
#ifndef BMPREPORT_REPORT_RECOGNITION_H
#define BMPREPORT_REPORT_RECOGNITION_H

#include <cstddef>
#include <string_view>

namespace bmpreport {

// The most bytes a report of this command holds, and so the most read to recognise one: a file
// that is longer is no report, unread. A report's fixed text stays under 16 KB; besides it shows
// its path at most twice (a JSON line: the path and the message of a file that did not open),
// each byte of it at most as six (a JSON \u escape), and a path is at most LongestPath() bytes.
std::size_t LongestReport();

// True when bytes are exactly one report:
// - a text report, from its title block to its closing rule, or its one error line, either with
//   the line the text view may add after it (what the header declares); its lines end in LF or,
//   as a Windows text file holds them, in CR LF;
// - one JSON line that parses and holds every key that each JSON line has;
// - the CSV header row and one row of as many fields.
bool IsWholeReport(std::string_view bytes);

}  // namespace bmpreport

#endif

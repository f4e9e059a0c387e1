// A path as the command shows it in a check line or a diagnostic: one line, whatever the name
// holds. A file name may hold any byte but NUL and the separator, so a newline in it could forge a
// line of its own, an escape sequence could drive the terminal, a bidirectional control could
// show the line in another order, and a ": " could end the name early for a reader of the line.
#ifndef QBS_SHOWN_NAME_H
#define QBS_SHOWN_NAME_H

#include <string>
#include <string_view>

#include "report/ReportText.h"

namespace qbs {

// Text on one line, as it can safely reach a terminal: control characters (0x00-0x1F, 0x7F) and
// the backslash become escapes, \n, \t, \r, \\ and \xHH for the rest; so do, each of their bytes
// as \xHH, the C1 controls U+0080-U+009F and the bidirectional controls U+202A-U+202E and
// U+2066-U+2069 as UTF-8 encodes them. Every other byte, UTF-8 or not, is kept, so a plain text
// reads as it is. On Windows, where the backslash separates the names of a path, it is kept.
std::string OneLineText(std::string_view text);

// A name in that form, and with each ": " in it written ":\x20": in "NAME: VERDICT" the name ends
// at the first ": ".
std::string ShownName(std::string_view path);

// The same two into a text of the library's own, which takes no memory that cannot fail softly.
void AppendOneLineText(ReportText& out, std::string_view text);
void AppendShownName(ReportText& out, std::string_view path);

}  // namespace qbs

#endif

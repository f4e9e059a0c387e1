// A path as the command shows it in a check line or a diagnostic: one line, whatever the name
// holds. A file name may hold any byte but NUL and the separator, so a newline in it could forge a
// line of its own and an escape sequence could drive the terminal.
#ifndef QBS_SHOWN_NAME_H
#define QBS_SHOWN_NAME_H

#include <string>
#include <string_view>

#include "report/ReportText.h"

namespace qbs {

// Control characters (0x00-0x1F, 0x7F) and the backslash become escapes: \n, \t, \r, \\ and \xHH
// for the rest. Every other byte, UTF-8 or not, is kept, so a plain name reads as it is stored.
// On Windows, where the backslash separates the names of a path, it is kept.
std::string ShownName(std::string_view path);
// The same into a text of the library's own, which takes no memory that cannot fail softly.
void AppendShownName(ReportText& out, std::string_view path);

}  // namespace qbs

#endif

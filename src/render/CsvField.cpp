/*
 * Appends one value to the report text, bare where possible, otherwise quoted character by
 * character.
 */
#include "render/CsvField.h"

namespace qbs {

void AppendCsvField(ReportText& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.Append(text.data(), text.size());
        return;
    }
    out.Append("\"", 1);
    for (const char c : text) {
        // With both outer quotes, a"b comes out as "a""b".
        if (c == '"') out.Append("\"", 1);
        out.Append(&c, 1);
    }
    out.Append("\"", 1);
}

}  // namespace qbs

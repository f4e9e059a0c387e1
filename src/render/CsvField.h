// CSV fields as RFC 4180 writes them.
#ifndef QBS_CSV_FIELD_H
#define QBS_CSV_FIELD_H

#include <string_view>

#include "report/ReportText.h"

namespace qbs {

// RFC 4180: a field with a comma, a quote or a line break is quoted, its quotes doubled.
void AppendCsvField(ReportText& out, std::string_view text);

}  // namespace qbs

#endif

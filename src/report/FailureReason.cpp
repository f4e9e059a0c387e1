/*
 * Prefers the system's message for a failed open and otherwise strips the report's own error line.
 */
#include "report/FailureReason.h"

#include <cstring>

#include "report/ReportSections.h"

namespace qbs {

std::string FailureReason(const BitmapAnalysis& analysis) {
    if (analysis.failure == Failure::kCannotOpen) {
        if (analysis.openError == kNotRegularFile) return "not a regular file";
        // An openError of 0 falls through: a null path gives "Cannot open file '(null)'".
        if (analysis.openError > 0) return std::strerror(analysis.openError);
    }
    ReportText line;
    WriteErrorLine(line, analysis);
    std::string reason(line.data(), line.size());
    const std::string prefix = "Error: ";
    if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
    if (!reason.empty() && reason.back() == '\n') reason.pop_back();
    return reason;
}

}  // namespace qbs

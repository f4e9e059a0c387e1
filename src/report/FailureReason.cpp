/*
 * Gives the reason for a failed analysis as one line without a newline: the system's message for
 * an open error, otherwise the report's own error line with its frame cut off.
 */
#include "report/FailureReason.h"

#include <cstring>

#include "report/ReportSections.h"

namespace qbs {

void AppendFailureReason(ReportText& out, const BitmapAnalysis& analysis) {
    if (analysis.failure == Failure::kCannotOpen) {
        if (analysis.openError == kNotRegularFile) return out.Put("not a regular file");
        // Any other openError falls through to the report's error line, whose text then includes
        // the path.
        if (analysis.openError > 0) return out.Put(std::strerror(analysis.openError));
    }
    ReportText line;
    WriteErrorLine(line, analysis);
    if (line.failed()) return out.MarkFailed();
    const char* reason = line.data();
    std::size_t length = line.size();
    const std::size_t prefix = std::strlen("Error: ");
    // "Error: Cannot read BMP info header\n" becomes "Cannot read BMP info header". For kNone the
    // line is empty, and the length checks here and below keep both reads inside the text.
    if (length >= prefix && std::memcmp(reason, "Error: ", prefix) == 0) {
        reason += prefix;
        length -= prefix;
    }
    if (length > 0 && reason[length - 1] == '\n') --length;
    out.Append(reason, length);
}

std::string FailureReason(const BitmapAnalysis& analysis) {
    ReportText reason;
    AppendFailureReason(reason, analysis);
    return std::string(reason.data(), reason.size());
}

const char* FailureKindName(Failure failure) {
    switch (failure) {
        case Failure::kNone: return "";
        case Failure::kCannotOpen: return "cannot_open";
        case Failure::kCannotReadFileHeader: return "cannot_read_file_header";
        case Failure::kNotABitmap: return "not_a_bitmap";
        case Failure::kCannotReadInfoHeader: return "cannot_read_info_header";
    }
    return "";
}

}  // namespace qbs

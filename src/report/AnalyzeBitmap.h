// The analysis driver: analyzes the bitmap and writes the whole report.
#ifndef QBS_ANALYZE_BITMAP_H
#define QBS_ANALYZE_BITMAP_H

#include <cstdio>

#include "report/BitmapAnalysis.h"

namespace qbs {

struct DriverResult {
    Failure failure;  // kNone for a full report
    bool complete;    // false when memory ran out and the report stream got nothing
};

// Writes the report for the bitmap at path (which may be null) into report. On a failure the report
// holds one error line, which is also printed to standard output. The report stream is not closed.
DriverResult AnalyzeBitmap(const char* path, std::FILE* report);

}  // namespace qbs

#endif

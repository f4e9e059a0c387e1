// The analysis driver: opens the bitmap, validates its headers and writes the whole report.
#ifndef QBS_ANALYZE_BITMAP_H
#define QBS_ANALYZE_BITMAP_H

#include <cstdio>

namespace qbs {

// Writes the report for the bitmap at path (which may be null) into report. On a failure the report
// holds one error line, which is also printed to standard output. The report stream is not closed.
void AnalyzeBitmap(const char* path, std::FILE* report);

void WriteTitleBlock(std::FILE* report, const char* path);
void WriteClosingRule(std::FILE* report);

}  // namespace qbs

#endif

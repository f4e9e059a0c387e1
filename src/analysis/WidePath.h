// Windows paths: UTF-8 and UTF-16 both ways, and the analysis of a file named in UTF-16.
#ifndef QBS_ANALYSIS_WIDE_PATH_H
#define QBS_ANALYSIS_WIDE_PATH_H

#include <cwchar>

#include "report/BitmapAnalysis.h"

namespace qbs {

// A new UTF-16 string (FreeWide releases it), or null when memory ran out. A byte that is no part
// of well-formed UTF-8 becomes U+FFFD: no file has such a name.
wchar_t* WidenUtf8(const char* text);
void FreeWide(wchar_t* text);
// A new UTF-8 string (FreeNarrow releases it), an unpaired surrogate as U+FFFD; null when memory
// ran out.
char* NarrowToUtf8(const wchar_t* text);
void FreeNarrow(char* text);

// Opens the file through the wide file API and analyses it; shown is the record's path.
void AnalyzeWidePath(const wchar_t* path, const char* shown, const AnalysisOptions& options,
                     BitmapAnalysis& record);

}  // namespace qbs

#endif

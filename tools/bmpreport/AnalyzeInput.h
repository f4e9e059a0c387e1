// The analysis of one input of a run: a bitmap the user named is opened by its path, as named
// (standard input for "-"); one found in a walk is opened in the folder the walk holds, as
// WalkedFolder.h says. Either must be a regular file, opened without waiting.
#ifndef BMPREPORT_ANALYZE_INPUT_H
#define BMPREPORT_ANALYZE_INPUT_H

#include "Inputs.h"
#include "report/BitmapAnalysis.h"

namespace bmpreport {

// options as for every bitmap of the run; analysis.path points into input.path.
void AnalyzeInput(const Input& input, const qbs::AnalysisOptions& options,
                  qbs::BitmapAnalysis& analysis);

}  // namespace bmpreport

#endif

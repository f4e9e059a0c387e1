// The analysis of one input of a run, through the analysis library: a bitmap the user named is
// opened by the library by its path, as named (standard input for "-"); one found in a walk is
// opened here, in the folder the walk holds, as WalkedFolder.h says, and the library reads what
// was opened. Either must be a regular file, opened without waiting.
#ifndef BMPREPORT_ANALYZE_INPUT_H
#define BMPREPORT_ANALYZE_INPUT_H

#include "Inputs.h"
#include "QuorlinBMPStatsAnalysis.hpp"

namespace bmpreport {

// options as for every bitmap of the run. No analysis (its status says why) only when memory ran
// out.
quorlinbmpstats::Analysis AnalyzeInput(const Input& input, const quorlinbmpstats::Options& options);

}  // namespace bmpreport

#endif

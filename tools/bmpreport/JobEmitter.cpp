#include "JobEmitter.h"

#include "ReportPlacement.h"
#include "TemporaryFiles.h"

namespace bmpreport {

JobEmitter::JobEmitter(const RunSettings& run, Console& console)
    : run_(run), console_(console), tally_(run.arguments.check, run.arguments.failOnWarning) {}

void JobEmitter::Emit(Job& job) {
    PutReportInPlace(run_, job, claims_);
    // A signal ending the run removes the temporary files before it lets anything know: a
    // report that could not be put in place since then is no failure to tell.
    if (Interrupted()) return;
    // A report with no file of its own goes to standard output.
    if (job.input.isBitmap && job.reportPath.empty()) {
        console_.Out(job.output.data(), job.output.size());
    }
    if (!job.problem.empty()) {
        console_.Flush();
        console_.Problem(job.problem);
    }
    if (job.input.isBitmap) {
        tally_.CountBitmap(job.outcome);
    } else {
        tally_.CountProblem();
    }
}

}  // namespace bmpreport

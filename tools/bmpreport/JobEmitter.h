// The end of each job's way through a run, on one thread and in the order of the inputs: its
// report put in place (-o) or its rendering written to standard output, its problem told on
// standard error, and how it came out counted.
#ifndef BMPREPORT_JOB_EMITTER_H
#define BMPREPORT_JOB_EMITTER_H

#include "BatchJob.h"
#include "Console.h"
#include "ReportClaims.h"
#include "RunTally.h"

namespace bmpreport {

class JobEmitter {
public:
    JobEmitter(const RunSettings& run, Console& console);

    void Emit(Job& job);
    const RunTally& tally() const { return tally_; }

private:
    const RunSettings& run_;
    Console& console_;
    ReportClaims claims_;
    RunTally tally_;
};

}  // namespace bmpreport

#endif

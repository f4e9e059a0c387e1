// With -o, on the emitter and in the order of the inputs: each report written by a worker is put in
// place at its name, so that the first of two bitmaps with one report name gets it, and only a
// report replaces a report, never one that an earlier bitmap of this run wrote.
#ifndef BMPREPORT_REPORT_PLACEMENT_H
#define BMPREPORT_REPORT_PLACEMENT_H

#include "BatchJob.h"
#include "ReportClaims.h"

namespace bmpreport {

// Puts the job's temporary file in place, if it has one, and records it in claims; otherwise the
// job's problem says why, and the job has failed. The job then holds its folder no more.
void PutReportInPlace(const RunSettings& run, Job& job, ReportClaims& claims);

}  // namespace bmpreport

#endif

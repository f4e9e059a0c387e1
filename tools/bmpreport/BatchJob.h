// One bitmap, or one problem with a path, on its way through a run: prepared by the producer,
// made by a worker (its analysis, its rendering and, with -o, its report in a temporary file beside
// its name), then handed on by the emitter, in the order of the inputs (JobEmitter.h).
#ifndef BMPREPORT_BATCH_JOB_H
#define BMPREPORT_BATCH_JOB_H

#include <atomic>
#include <string>

#include "Arguments.h"
#include "FileSystem.h"
#include "Inputs.h"
#include "QuorlinBMPStatsAnalysis.hpp"
#include "ReportFile.h"
#include "ReportFolder.h"
#include "RunTally.h"

namespace bmpreport {

// What stays the same for every job of a run.
struct RunSettings {
    explicit RunSettings(const Arguments& arguments);

    const Arguments& arguments;
    // What the library makes of each bitmap: the one rendering the run writes, and no more.
    quorlinbmpstats::Options options;
    unsigned rendering;
    std::string csvHeader;      // with --format csv -o: each report file starts with it
    const char* extension;      // of the report files: .txt, .json or .csv
    FolderHandle reportFolder;  // with -o, once opened
    // Set once a report's name was found taken, as in a run over earlier reports: from then on
    // the workers look at the names first.
    mutable std::atomic<bool> namesTaken{false};
};

struct Job {
    Input input;
    std::string reportPath;    // with -o: the report file as shown; empty for standard output
    std::string reportFolder;  // with -o: its folder below the report folder, and its name there
    std::string reportName;
    FolderHandle folder;       // once entered, until the report is in place
    TemporaryFile temporary;   // the report, written, waiting to be put in place
    NameHolds seen = NameHolds::kNothing;  // at the report's name when the worker looked
    FileIdentity seenIdentity;
    HeldFile seenReport;  // the report seen there, held open until it is replaced
    // For standard output: the rendering, out of its analysis, which the worker has freed. The
    // string keeps its room from job to job, and each thread's memory holds one analysis at a time.
    std::string output;
    std::string problem;  // for standard error
    Outcome outcome = Outcome::kOk;
};

// On the producer: the job of the input, and with -o where its report goes.
void PrepareJob(const RunSettings& run, Job& job, Input&& input);

// On a worker: the analysis and its rendering and, with -o, the report in a temporary file in its
// folder, found through the worker's own cache of folders.
void ProcessJob(const RunSettings& run, Job& job, FolderCache* folders);

}  // namespace bmpreport

#endif

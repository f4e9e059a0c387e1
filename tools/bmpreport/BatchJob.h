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
#include "ReportFile.h"
#include "ReportFolder.h"
#include "RunTally.h"
#include "report/BitmapAnalysis.h"
#include "report/ReportText.h"

namespace bmpreport {

// What stays the same for every job of a run.
struct RunSettings {
    explicit RunSettings(const Arguments& arguments);

    const Arguments& arguments;
    qbs::AnalysisOptions options;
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
    qbs::ReportText output;  // the rendering, for standard output or the report file
    std::string problem;     // for standard error
    Outcome outcome = Outcome::kOk;
};

// On the producer: the job of the input, and with -o where its report goes.
void PrepareJob(const RunSettings& run, Job& job, Input&& input);

// On a worker: the analysis and its rendering and, with -o, the report in a temporary file in its
// folder, found through the worker's own cache of folders.
void ProcessJob(const RunSettings& run, Job& job, FolderCache* folders);

}  // namespace bmpreport

#endif

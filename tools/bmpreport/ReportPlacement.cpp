#include "ReportPlacement.h"

#include <cerrno>

#include "render/ShownName.h"

namespace bmpreport {
namespace {

// True when the file at the report's name is one that an earlier bitmap of this run put in place
// there, under this name or another that leads to the same file.
bool IsCollision(const Folder& folder, const FileIdentity& found, const ReportClaims& claims) {
    const char* placedAs = claims.NameOf(found, folder.identity());
    if (placedAs == nullptr) return false;
    FileIdentity there;
    return IdentifyName(folder, placedAs, &there) && there == found;
}

// The report's name is taken: only a report replaces a report, and never one that an
// earlier bitmap of this run wrote. Returns the problem, empty when the report is in place.
std::string ReplaceOnlyAReport(Job& job, const ReportClaims& claims) {
    const Folder& folder = *job.folder;
    FileIdentity found;
    NameHolds holds = job.seen;
    if (holds == NameHolds::kNothing || !IdentifyName(folder, job.reportName, &found) ||
        !(found == job.seenIdentity)) {
        // Something else is there now.
        holds = LookAtName(folder, job.reportName, &found, &job.seenReport);
    }
    if (holds != NameHolds::kNothing && IsCollision(folder, found, claims)) {
        RemoveTemporaryFile(folder, job.temporary);
        return "will not overwrite just-created '" + qbs::ShownName(job.reportPath) +
               "' with the report of '" + qbs::ShownName(job.input.path) + "'";
    }
    if (holds != NameHolds::kNothing && holds != NameHolds::kReport) {
        RemoveTemporaryFile(folder, job.temporary);
        return qbs::ShownName(job.reportPath) + ": " + NotReplacedBecause(holds);
    }
    const Replacement replacement = ReplaceReport(folder, job.temporary, job.reportName, found);
    if (replacement.error == 0) return std::string();
    if (!replacement.keptAs.empty()) {
        return qbs::ShownName(job.reportPath) + ": changed while the report was put in place; " +
               "what was there is kept as " + qbs::ShownName(replacement.keptAs) + " in its folder";
    }
    if (replacement.error == EEXIST) {
        return qbs::ShownName(job.reportPath) + ": " + NotReplacedBecause(replacement.found);
    }
    return qbs::ShownName(job.reportPath) + ": " + ErrorText(replacement.error);
}

}  // namespace

void PutReportInPlace(const RunSettings& run, Job& job, ReportClaims& claims) {
    if (!job.folder) return;
    // Most names are free: then one rename, which fails if anything came there.
    const int error = job.seen != NameHolds::kNothing
                          ? EEXIST
                          : PutInPlaceIfFree(*job.folder, job.temporary, job.reportName);
    std::string problem;
    if (error == EEXIST) {
        run.namesTaken.store(true, std::memory_order_relaxed);
        problem = ReplaceOnlyAReport(job, claims);
    } else if (error != 0) {
        problem = qbs::ShownName(job.reportPath) + ": " + ErrorText(error);
    }
    // The report of a bitmap that failed, its error line, is put in place too, and its failure
    // is still told.
    if (problem.empty()) {
        claims.Record(job.temporary.identity, job.folder->identity(), job.reportName);
    } else {
        job.problem = std::move(problem);
        job.outcome = Outcome::kFailed;
    }
    job.seenReport.Close();
    job.folder.reset();
}

}  // namespace bmpreport

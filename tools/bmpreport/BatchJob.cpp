#include "BatchJob.h"

#include "AnalyzeInput.h"
#include "render/DataFormats.h"
#include "render/ShownName.h"
#include "report/FailureReason.h"
#include "report/ReportSections.h"

namespace bmpreport {
namespace {

using qbs::BitmapAnalysis;

const char* ExtensionOf(Format format) {
    switch (format) {
        case Format::kText: return ".txt";
        case Format::kJson: return ".json";
        case Format::kCsv: return ".csv";
    }
    return ".txt";
}

void Render(const RunSettings& run, const BitmapAnalysis& analysis, qbs::ReportText& out) {
    if (run.arguments.check) {
        return qbs::WriteCheckLine(out, analysis, run.arguments.print0
                                                      ? qbs::CheckPath::kNulTerminated
                                                      : qbs::CheckPath::kShown);
    }
    switch (run.arguments.format) {
        case Format::kText: return qbs::WriteTextReport(out, analysis);
        case Format::kJson: return qbs::WriteJsonLine(out, analysis);
        case Format::kCsv:
            // Each report file of its own is a whole table; on standard output the header row
            // comes once, before the first row.
            if (!run.arguments.toFolder) return qbs::WriteCsvRow(out, analysis);
            qbs::WriteCsvHeader(out);
            return qbs::WriteCsvRow(out, analysis);
    }
}

Outcome OutcomeOf(const RunSettings& run, const BitmapAnalysis& analysis) {
    if (analysis.failure != qbs::Failure::kNone) return Outcome::kFailed;
    if (!run.arguments.check) return Outcome::kOk;
    switch (qbs::WorstSeverity(analysis.anomalies)) {
        case qbs::Severity::kOk: return Outcome::kOk;
        case qbs::Severity::kWarning: return Outcome::kWarning;
        case qbs::Severity::kError: return Outcome::kError;
    }
    return Outcome::kError;
}

// The report in a temporary file beside its name; the problem, if it could not be written.
void WriteReportFile(const RunSettings& run, Job& job, FolderCache* folders) {
    FolderProblem problem;
    job.folder = folders->Enter(job.reportFolder, &problem);
    if (!job.folder) {
        job.problem = qbs::ShownName(problem.path) + ": " + problem.reason;
        job.outcome = Outcome::kFailed;
        return;
    }
    const bool text = run.arguments.format == Format::kText;
    const int error = WriteTemporaryFile(*job.folder, job.output.data(), job.output.size(), text,
                                         &job.temporary);
    if (error != 0) {
        job.folder.reset();
        job.problem = qbs::ShownName(job.reportPath) + ": " + ErrorText(error);
        job.outcome = Outcome::kFailed;
        return;
    }
    // In a run over earlier reports the look inside the one at the name is made here, on the
    // worker; the emitter only checks that the name still leads to that file. In a first run the
    // look would only slow the creations down.
    job.seen = run.namesTaken.load(std::memory_order_relaxed)
                   ? LookAtName(*job.folder, job.reportName, &job.seenIdentity, &job.seenReport)
                   : NameHolds::kNothing;
}

}  // namespace

RunSettings::RunSettings(const Arguments& given)
    : arguments(given), extension(ExtensionOf(given.format)) {
    // The length of the file is needed for the anomalies, which only the data formats show.
    options.measureLength = arguments.check || arguments.format != Format::kText;
    // The text report reads only what it prints; the data formats read the header as declared
    // and, unless told not to, every pixel.
    options.readDeclaredHeader = options.measureLength;
    options.decodePixels = options.readDeclaredHeader && !arguments.headersOnly;
    options.regularFilesOnly = true;
    // A check line shows none of the color statistics.
    options.sampleStatistics = !arguments.check;
}

void PrepareJob(const RunSettings& run, Job& job, Input&& input) {
    job.input = std::move(input);
    job.reportPath.clear();
    if (!job.input.isBitmap || !run.arguments.toFolder) return;
    const std::string& name = job.input.reportName;
    job.reportPath = JoinPath(run.arguments.outputFolder, name + run.extension);
    std::size_t cut = name.size();
    while (cut > 0 && !IsPathSeparator(name[cut - 1])) --cut;
    job.reportFolder = name.substr(0, cut);
    job.reportName = name.substr(cut) + run.extension;
}

void ProcessJob(const RunSettings& run, Job& job, FolderCache* folders) {
    job.output.Clear();
    job.problem.clear();
    if (!job.input.isBitmap) {
        job.problem = job.input.problem;
        job.outcome = Outcome::kFailed;
        return;
    }
    BitmapAnalysis analysis;
    AnalyzeInput(job.input, run.options, analysis);
    Render(run, analysis, job.output);
    job.outcome = OutcomeOf(run, analysis);
    // A check line tells its own failure.
    if (analysis.failure != qbs::Failure::kNone && !run.arguments.check && !run.arguments.quiet) {
        job.problem = qbs::ShownName(job.input.path) + ": " + qbs::FailureReason(analysis);
    }
    if (job.output.failed()) {
        job.problem = qbs::ShownName(job.input.path) + ": out of memory";
        job.outcome = Outcome::kFailed;
        return;
    }
    if (!job.reportPath.empty()) WriteReportFile(run, job, folders);
}

}  // namespace bmpreport

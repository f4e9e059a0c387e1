#include "BatchJob.h"

#include "AnalyzeInput.h"
#include "render/ShownName.h"

namespace bmpreport {
namespace {

using quorlinbmpstats::Analysis;

const char* ExtensionOf(Format format) {
    switch (format) {
        case Format::kText: return ".txt";
        case Format::kJson: return ".json";
        case Format::kCsv: return ".csv";
    }
    return ".txt";
}

unsigned RenderingOf(const Arguments& arguments) {
    if (arguments.check) return arguments.print0 ? QBS_RENDER_CHECK_NUL : QBS_RENDER_CHECK;
    switch (arguments.format) {
        case Format::kText: return QBS_RENDER_TEXT_VIEW;
        case Format::kJson: return QBS_RENDER_JSON;
        case Format::kCsv: return QBS_RENDER_CSV;
    }
    return QBS_RENDER_TEXT_VIEW;
}

Outcome OutcomeOf(const RunSettings& run, const Analysis& analysis) {
    if (!run.arguments.check) return analysis.FailureKind().empty() ? Outcome::kOk : Outcome::kFailed;
    switch (analysis.Verdict().value_or(QBS_VERDICT_FAILED)) {
        case QBS_VERDICT_OK: return Outcome::kOk;
        case QBS_VERDICT_WARNING: return Outcome::kWarning;
        case QBS_VERDICT_ERROR: return Outcome::kError;
        case QBS_VERDICT_FAILED: return Outcome::kFailed;
    }
    return Outcome::kFailed;
}

// The report in a temporary file beside its name; the problem, if it could not be written.
void WriteReportFile(const RunSettings& run, Job& job, std::string_view report,
                     FolderCache* folders) {
    FolderProblem problem;
    job.folder = folders->Enter(job.reportFolder, &problem);
    if (!job.folder) {
        job.problem = qbs::ShownName(problem.path) + ": " + problem.reason;
        job.outcome = Outcome::kFailed;
        return;
    }
    const bool text = run.arguments.format == Format::kText;
    // Each report file of its own is a whole table, its header row first.
    const int error = WriteTemporaryFile(*job.folder, {run.csvHeader, report}, text,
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
    : arguments(given), rendering(RenderingOf(given)), extension(ExtensionOf(given.format)) {
    // The library reads no more than the rendering needs: the text report what it prints, the
    // data formats and the check line the header as declared and, unless told not to, every
    // pixel. It reads only regular files, never waiting for one.
    options.Renderings(rendering).HeadersOnly(arguments.headersOnly);
    if (arguments.format == Format::kCsv && arguments.toFolder && !arguments.check) {
        csvHeader = quorlinbmpstats::CsvHeader();
    }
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
    job.output.clear();
    job.problem.clear();
    if (!job.input.isBitmap) {
        job.problem = job.input.problem;
        job.outcome = Outcome::kFailed;
        return;
    }
    const Analysis analysis = AnalyzeInput(job.input, run.options);
    if (!analysis) {
        job.problem = qbs::ShownName(job.input.path) + ": " + analysis.message();
        job.outcome = Outcome::kFailed;
        return;
    }
    const std::string_view rendered = analysis.Render(run.rendering);
    job.outcome = OutcomeOf(run, analysis);
    // A check line tells its own failure.
    const std::string_view reason = analysis.FailureReason();
    if (!reason.empty() && !run.arguments.check && !run.arguments.quiet) {
        job.problem = qbs::ShownName(job.input.path) + ": " + std::string(reason);
    }
    if (job.reportPath.empty()) {
        job.output.assign(rendered);
    } else {
        WriteReportFile(run, job, rendered, folders);
    }
}

}  // namespace bmpreport

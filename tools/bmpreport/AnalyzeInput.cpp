/*
 * Chooses how an input is opened: standard input first, then a plain path, else a name inside its
 * folder, where a failed open still yields an Analysis made from the error.
 */
#include "AnalyzeInput.h"

#include "WalkedFolder.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace bmpreport {

using quorlinbmpstats::Analysis;

Analysis AnalyzeInput(const Input& input, const quorlinbmpstats::Options& options) {
    if (input.standardInput) return Analysis::OfStandardInput(input.path, options);
    if (!input.folder) return Analysis::OfPath(input.path, options);
    qbs_descriptor file;
    int error = 0;
    if (!OpenBitmapIn(*input.folder, input.name, input.followLink, &file, &error)) {
        return Analysis::OfOpenError(input.path, error, options);
    }
    // The descriptor was opened for this call, so it is closed below once the analysis is made.
    Analysis analysis = Analysis::OfDescriptor(input.path, file, options);
#if defined(_WIN32)
    CloseHandle(file);
#else
    close(file);
#endif
    return analysis;
}

}  // namespace bmpreport

#include "AnalyzeInput.h"

#include "WalkedFolder.h"

namespace bmpreport {

void AnalyzeInput(const Input& input, const qbs::AnalysisOptions& options,
                  qbs::BitmapAnalysis& analysis) {
    const char* path = input.path.c_str();
    if (!input.folder) {
        qbs::AnalysisOptions named = options;
        named.dashIsStandardInput = input.standardInput;
        return qbs::AnalyzeBitmapFile(path, named, analysis);
    }
    qbs::NativeFile file;
    int error = 0;
    if (!OpenBitmapIn(*input.folder, input.name, input.followLink, &file, &error)) {
        return qbs::NoteOpenFailure(path, error, analysis);
    }
    qbs::BitmapStream bitmap;
    if (!bitmap.Adopt(file, &error)) return qbs::NoteOpenFailure(path, error, analysis);
    qbs::AnalyzeOpenBitmap(bitmap, path, options, analysis);
}

}  // namespace bmpreport

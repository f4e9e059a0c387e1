/*
 * Converts names between UTF-8 and UTF-16 and analyses a file opened by its UTF-16 path. Each
 * conversion asks Windows for the size first, then fills a malloc'ed buffer that the matching free
 * function releases.
 */
#include "analysis/WidePath.h"

#include <windows.h>

#include <cstdlib>

#include "bitmap/BitmapFile.h"

namespace qbs {

wchar_t* WidenUtf8(const char* text) {
    // The length -1 makes the count include the terminating null: "ab" gives 3 units, and the copy
    // ends itself.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (units <= 0) return nullptr;
    wchar_t* wide = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * static_cast<size_t>(units)));
    if (wide == nullptr) return nullptr;
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units);
    return wide;
}

void FreeWide(wchar_t* text) { std::free(text); }

char* NarrowToUtf8(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return nullptr;
    char* narrow = static_cast<char*>(std::malloc(static_cast<size_t>(bytes)));
    if (narrow == nullptr) return nullptr;
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, bytes, nullptr, nullptr);
    return narrow;
}

void FreeNarrow(char* text) { std::free(text); }

void AnalyzeWidePath(const wchar_t* path, const char* shown, const AnalysisOptions& options,
                     BitmapAnalysis& record) {
    BitmapStream bitmap;
    int error = 0;
    // A failed open is a result too: it is noted in the record under the shown name.
    if (!bitmap.OpenWide(path, options.regularFilesOnly, &error)) {
        NoteOpenFailure(shown, error, record);
        return;
    }
    AnalyzeOpenBitmap(bitmap, shown, options, record);
}

}  // namespace qbs

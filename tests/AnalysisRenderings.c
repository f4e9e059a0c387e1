/* Writes what `bmpreport --format FORMAT --files-from LIST` writes on standard output (FORMAT
 * text, json or csv; check for `bmpreport --check`), through the analysis library alone, and exits
 * as it does: 1 when a bitmap failed (or, for check, is not ok). FORMAT pictures writes instead each
 * bitmap's decoded picture: its size and the XXH3-128 of its rows bottom first, or why it has none;
 * FORMAT stream the JSON line of each bitmap read once forward through a reader without seek,
 * named "-", as `bmpreport --format json -` writes it for the bitmap piped into it.
 * The tests hold it to bmpreport, and the cross-check holds each target's output to the native one.
 *
 * Usage: qbs_analysis_renderings FORMAT LIST   (LIST: one path a line)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#define XXH_INLINE_ALL
#include "xxhash.h"

#include "QuorlinBMPStatsAnalysis.h"

/* The next line of the list without its newline, in *line (grown as needed); 0 at the end. */
static int ReadLine(FILE* list, char** line, size_t* capacity) {
    size_t length = 0;
    int c;
    while ((c = getc(list)) != EOF && c != '\n') {
        if (length + 1 >= *capacity) {
            char* grown = realloc(*line, *capacity * 2);
            if (grown == NULL) return 0;
            *line = grown;
            *capacity *= 2;
        }
        (*line)[length++] = (char)c;
    }
    (*line)[length] = 0;
    return c != EOF || length > 0;
}

/* A stream that cannot seek, as a pipe. */
static ptrdiff_t ReadForward(void* context, void* buffer, size_t size) {
    const size_t got = fread(buffer, 1, size, (FILE*)context);
    return ferror((FILE*)context) ? -1 : (ptrdiff_t)got;
}

static qbs_status AnalyzeForward(const char* path, const qbs_options* options,
                                 qbs_analysis** analysis) {
    FILE* file = fopen(path, "rb");
    qbs_reader reader;
    qbs_status status;
    if (file == NULL) return QBS_ERROR_READ_FAILED;
    reader.context = file;
    reader.read = ReadForward;
    reader.seek = NULL;
    reader.length = NULL;
    status = qbs_analyze_reader("-", &reader, options, analysis);
    fclose(file);
    return status;
}

static void WritePicture(const char* path, const qbs_analysis* analysis) {
    const uint8_t* rgba = NULL;
    uint32_t width = 0, height = 0, y;
    const qbs_status status = qbs_analysis_picture(analysis, &rgba, &width, &height);
    XXH3_state_t state;
    XXH128_hash_t hash;
    if (status != QBS_OK) {
        printf("%s: no picture: %s\n", path, qbs_status_message(status));
        return;
    }
    XXH3_128bits_reset(&state);
    /* A picture of no columns may still have a billion rows, each of no bytes. */
    for (y = width != 0 ? height : 0; y-- > 0;) {
        XXH3_128bits_update(&state, rgba + (size_t)y * width * 4, (size_t)width * 4);
    }
    hash = XXH3_128bits_digest(&state);
    printf("%s: %lux%lu %016llx%016llx\n", path, (unsigned long)width, (unsigned long)height,
           (unsigned long long)hash.high64, (unsigned long long)hash.low64);
}

int main(int argc, char** argv) {
    static const char* const kFormats[] = {"text", "json", "csv", "check", "pictures", "stream"};
    /* bmpreport's text output is the text view. */
    static const unsigned kRenderings[] = {QBS_RENDER_TEXT_VIEW, QBS_RENDER_JSON, QBS_RENDER_CSV,
                                           QBS_RENDER_CHECK, 0, QBS_RENDER_JSON};
    size_t format = 0, capacity = 256;
    char* path = malloc(capacity);
    qbs_options* options = NULL;
    FILE* list;
    int failed = 0;
    if (argc != 3) {
        fprintf(stderr, "usage: %s text|json|csv|check|pictures|stream LIST\n", argv[0]);
        return 2;
    }
    while (format < 6 && strcmp(argv[1], kFormats[format]) != 0) ++format;
    list = fopen(argv[2], "rb");
    if (format == 6 || list == NULL || path == NULL || qbs_options_new(&options) != QBS_OK ||
        qbs_options_set_renderings(options, kRenderings[format]) != QBS_OK ||
        (format == 4 && qbs_options_set_picture(options, QBS_PICTURE_ALLOCATE) != QBS_OK)) {
        fprintf(stderr, "%s: cannot start\n", argv[0]);
        return 2;
    }
#if defined(_WIN32)
    /* The same bytes as on every other target. */
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (format == 2) {
        char header[4096];
        size_t length = 0;
        if (qbs_csv_header(header, sizeof header, &length) != QBS_OK) return 2;
        fwrite(header, 1, length, stdout);
    }
    while (ReadLine(list, &path, &capacity)) {
        qbs_analysis* analysis = NULL;
        qbs_verdict verdict = QBS_VERDICT_FAILED;
        const char* text = NULL;
        size_t length = 0;
        const qbs_status status = format == 5 ? AnalyzeForward(path, options, &analysis)
                                              : qbs_analyze_path(path, options, &analysis);
        if (status != QBS_OK) {
            fprintf(stderr, "%s: %s: %s\n", argv[0], path, qbs_status_message(status));
            return 2;
        }
        if (format == 4) {
            WritePicture(path, analysis);
        } else if (qbs_analysis_render(analysis, kRenderings[format], &text, &length) == QBS_OK) {
            fwrite(text, 1, length, stdout);
        }
        /* The check judges by the verdict, which some bitmaps whose report is an error line
           still have; every other rendering fails on that error line. */
        if (format != 3) {
            if (qbs_analysis_failure_kind(analysis) != NULL) failed = 1;
        } else if (qbs_analysis_verdict(analysis, &verdict) != QBS_OK ||
                   verdict == QBS_VERDICT_FAILED || verdict == QBS_VERDICT_ERROR) {
            failed = 1;
        }
        qbs_analysis_free(analysis);
    }
    fclose(list);
    free(path);
    qbs_options_free(options);
    return fflush(stdout) == 0 && !ferror(stdout) ? failed : 2;
}

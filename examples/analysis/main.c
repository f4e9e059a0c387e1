/* Writes the JSON record of each BITMAP, as `bmpreport --format json` writes it, through the
 * analysis library. With --pictures it writes instead, for each, its decoded picture's size and
 * the XXH3-128 of its RGBA bytes, rows bottom first (the record's rgba_xxh128), or why it has none.
 *
 *   cc main.c $(pkg-config --cflags --libs quorlinbmpstats-analysis libxxhash)
 */
#include <stdio.h>
#include <string.h>

#include <QuorlinBMPStatsAnalysis.h>
#include <xxhash.h>

/* The picture's rows bottom first, as the record hashes them. */
static void PrintPicture(const char* path, const qbs_analysis* analysis) {
    const uint8_t* rgba = NULL;
    uint32_t width = 0, height = 0, y;
    const qbs_status status = qbs_analysis_picture(analysis, &rgba, &width, &height);
    XXH3_state_t* state;
    XXH128_hash_t hash;
    if (status != QBS_OK) {
        printf("%s: no picture: %s\n", path, qbs_status_message(status));
        return;
    }
    state = XXH3_createState();
    if (state == NULL) {
        printf("%s: no picture: out of memory\n", path);
        return;
    }
    XXH3_128bits_reset(state);
    /* A picture of no columns may still have a billion rows, each of no bytes. */
    for (y = width != 0 ? height : 0; y-- > 0;) {
        XXH3_128bits_update(state, rgba + (size_t)y * width * 4, (size_t)width * 4);
    }
    hash = XXH3_128bits_digest(state);
    XXH3_freeState(state);
    printf("%s: %lux%lu %016llx%016llx\n", path, (unsigned long)width, (unsigned long)height,
           (unsigned long long)hash.high64, (unsigned long long)hash.low64);
}

int main(int argc, char** argv) {
    const int pictures = argc > 1 && strcmp(argv[1], "--pictures") == 0;
    qbs_options* options = NULL;
    int failed = 0, i;
    if (argc < 2 + pictures) {
        fprintf(stderr, "usage: %s [--pictures] BITMAP...\n", argv[0]);
        return 2;
    }
    /* The one rendering this program writes; with --pictures, none but the picture. */
    if (qbs_options_new(&options) != QBS_OK ||
        qbs_options_set_renderings(options, pictures ? 0 : QBS_RENDER_JSON) != QBS_OK ||
        qbs_options_set_picture(options, pictures ? QBS_PICTURE_ALLOCATE : QBS_PICTURE_NONE) !=
            QBS_OK) {
        fprintf(stderr, "%s: out of memory\n", argv[0]);
        return 1;
    }
    for (i = 1 + pictures; i < argc; ++i) {
        qbs_analysis* analysis = NULL;
        const char* json = NULL;
        size_t length = 0;
        const qbs_status status = qbs_analyze_path(argv[i], options, &analysis);
        if (status != QBS_OK) {
            fprintf(stderr, "%s: %s: %s\n", argv[0], argv[i], qbs_status_message(status));
            failed = 1;
            continue;
        }
        if (pictures) {
            PrintPicture(argv[i], analysis);
        } else if (qbs_analysis_render(analysis, QBS_RENDER_JSON, &json, &length) == QBS_OK) {
            fwrite(json, 1, length, stdout);
        }
        /* As bmpreport: a file whose report is an error line (it does not open, or is no bitmap)
           fails the run, also one that the check still gives a verdict. */
        if (qbs_analysis_failure_kind(analysis) != NULL) failed = 1;
        qbs_analysis_free(analysis);
    }
    qbs_options_free(options);
    return failed;
}

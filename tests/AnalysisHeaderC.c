/* The analysis library's header as a C99 program sees it: it compiles on its own, and its
   functions link and answer from C. */
#include "QuorlinBMPStatsAnalysis.h"

#include <string.h>

int qbs_test_analysis_from_c(void);

/* 1 when a C caller gets the CSV row of a bitmap it holds in memory. */
int qbs_test_analysis_from_c(void) {
    static const unsigned char bytes[2] = {'B', 'M'};
    qbs_options* options = NULL;
    qbs_analysis* analysis = NULL;
    const char* text = NULL;
    size_t length = 0;
    int ok = qbs_options_new(&options) == QBS_OK &&
             qbs_options_set_renderings(options, QBS_RENDER_CSV) == QBS_OK &&
             qbs_analyze_bytes("c.bmp", bytes, sizeof bytes, options, &analysis) == QBS_OK &&
             qbs_analysis_render(analysis, QBS_RENDER_CSV, &text, &length) == QBS_OK &&
             length == strlen(text) && strncmp(text, "c.bmp,error,", 12) == 0;
    qbs_analysis_free(analysis);
    qbs_options_free(options);
    return ok;
}

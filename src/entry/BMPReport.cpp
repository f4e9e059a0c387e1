// The library's one exported function.
#include "QuorlinBMPStats.h"

#include <cstdio>
#include <cstdlib>

#include "entry/NarrowPath.h"
#include "entry/SameFile.h"
#include "report/AnalyzeBitmap.h"

extern "C" QUORLINBMPSTATS_API int32_t QUORLINBMPSTATS_CALL BMPReport(const char16_t* bitmapPath,
                                                                      const char16_t* reportPath) {
    char* reportName = qbs::ConvertToNarrowPath(reportPath);
    std::printf("\n");
    std::printf("*****         BMP BITMAP ANALYZER v1.0 (C90)         *****\n");
    // Converted before the report is created, so that the report can be checked against it.
    char* bitmapName = qbs::ConvertToNarrowPath(bitmapPath);

    if (reportName == nullptr) {
        std::printf("Error: Cannot create report file '%s'\n", "(null)");
    } else if (qbs::IsSameFile(bitmapName, reportName)) {
        // Opening the report for writing would truncate the bitmap itself.
        std::printf("Error: Report file '%s' is the input file\n", reportName);
    } else if (std::FILE* report = std::fopen(reportName, "w")) {
        // Room for a whole report, so that it is written with one system call at the close, and
        // without the stat call and the heap block that stdio takes for a buffer of its own.
        char reportBuffer[8192];
        std::setvbuf(report, reportBuffer, _IOFBF, sizeof reportBuffer);
        qbs::AnalyzeBitmap(bitmapName, report);
        // A full disk shows only here: the report was cut short, so say so.
        const bool writeFailed = std::ferror(report) != 0;
        const bool closeFailed = std::fclose(report) != 0;
        if (writeFailed || closeFailed) {
            std::printf("Error: Cannot write report file '%s'\n", reportName);
        }
    } else {
        std::printf("Error: Cannot create report file '%s'\n", reportName);
    }

    std::free(bitmapName);
    std::free(reportName);
    return 999;
}

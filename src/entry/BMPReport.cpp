// The library's one exported function.
#include "QuorlinBMPStats.h"

#include "entry/ReportEntry.h"

extern "C" QUORLINBMPSTATS_API int32_t QUORLINBMPSTATS_CALL BMPReport(const char16_t* bitmapPath,
                                                                      const char16_t* reportPath) {
    (void)qbs::WriteBitmapReport(bitmapPath, reportPath);
    // The outcome is dropped: a caller gets 999 for a full report and for a failed one alike.
    return 999;
}

// The library's version and the words for its statuses.
#include "QuorlinBMPStatsAnalysis.h"

extern "C" {

const char* qbs_version(void) { return QBS_VERSION; }

// The messages are string literals: the caller may keep them and must not free them.
const char* qbs_status_message(qbs_status status) {
    switch (status) {
        case QBS_OK: return "success";
        case QBS_ERROR_INVALID_ARGUMENT: return "invalid argument";
        case QBS_ERROR_OUT_OF_MEMORY: return "out of memory";
        case QBS_ERROR_READ_FAILED: return "the stream could not be read";
        case QBS_ERROR_NOT_ANALYZED: return "not asked for in the options";
        case QBS_ERROR_NO_PICTURE: return "the bitmap has no decoded picture";
        case QBS_ERROR_PICTURE_TOO_LARGE: return "the picture has more pixels than the limit";
        case QBS_ERROR_BUFFER_TOO_SMALL: return "the buffer is too small";
    }
    // C callers can pass any integer as a status, so a value outside the enumeration gets words
    // too and not null. Without a default case, compilers can warn when a new status lacks its
    // message.
    return "unknown status";
}

}  // extern "C"

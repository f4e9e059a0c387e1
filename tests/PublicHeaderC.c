/* The public header must compile as C11 on its own. */
#include "QuorlinBMPStats.h"

_Static_assert(sizeof(char16_t) == 2, "UTF-16 code units");

typedef int32_t (*BMPReportFunction)(const char16_t*, const char16_t*);

BMPReportFunction QbsEntryFromC(void);
BMPReportFunction QbsEntryFromC(void) { return &BMPReport; }

/* A 32-bit Windows caller whose default convention is __stdcall (-mrtd, as MSVC's /Gz): it has only
 * the header to tell it that BMPReport is __cdecl, that is that the caller pops the arguments. */
#include "QuorlinBMPStats.h"

/* Without the header's __cdecl, BMPReport would be __stdcall here, the type on the right below. */
_Static_assert(__builtin_types_compatible_p(__typeof__(BMPReport),
                                            int32_t __cdecl(const char16_t*, const char16_t*)),
               "BMPReport is __cdecl even where __stdcall is the default");
_Static_assert(!__builtin_types_compatible_p(__typeof__(BMPReport),
                                             int32_t __stdcall(const char16_t*, const char16_t*)),
               "BMPReport is not __stdcall");

int32_t __cdecl QbsReportFromStdcallDefaultCaller(const char16_t* bitmapPath,
                                                   const char16_t* reportPath);
int32_t __cdecl QbsReportFromStdcallDefaultCaller(const char16_t* bitmapPath,
                                                   const char16_t* reportPath) {
    return BMPReport(bitmapPath, reportPath);
}

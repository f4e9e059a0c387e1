/*
 * QuorlinBMPStats: a fixed-layout text report about a Windows bitmap (BMP) file.
 *
 * One function, BMPReport, reads the bitmap's file header and 40-byte info header, its palette
 * (8 bits per pixel or fewer) and a sample of at most 10000 pixels (24 and 32 bits per pixel), and
 * writes a report of the headers, the palette, the sample's color statistics and the file's
 * structure into a text file.
 *
 * Contract of BMPReport(bitmapPath, reportPath):
 *   - Both paths are null-terminated UTF-16 strings (char16_t code units, not wchar_t). They are
 *     converted to the system's narrow encoding: UTF-8 on Linux and other POSIX systems, the ANSI
 *     code page on Windows. Paths of any length are used whole. Outside Windows, file names are
 *     bytes: a lone surrogate U+DC80..U+DCFF stands for the byte 0x80..0xFF of a name that is not
 *     valid UTF-8 (the "surrogateescape" form that Python's os.fsdecode gives) and becomes that
 *     byte, so every name can be passed; any other unpaired surrogate becomes U+FFFD.
 *   - bitmapPath may be null; it is then reported as "(null)" in a cannot-open error line.
 *   - reportPath is the report file, created or truncated on every call (text mode). If it is null,
 *     cannot be created, or names the bitmap itself, no report is written and the bitmap is not
 *     touched; the bitmap file is never written.
 *   - Standard output receives, on every call, an empty line and the banner line
 *       "*****         BMP BITMAP ANALYZER v1.0 (C90)         *****"
 *     and then, on a failure, one line that starts with "Error: " (the same line the report holds
 *     when the bitmap cannot be opened or is not a valid bitmap).
 *   - The result is 999 on every path. Success or failure is told only by the report and by the
 *     "Error: " line on standard output.
 *   - The call keeps no state, takes no lock and is safe to run from several threads at once on
 *     different report paths (their standard output may interleave). It never throws and never
 *     aborts on bad input.
 */
#ifndef QUORLINBMPSTATS_H
#define QUORLINBMPSTATS_H

#include <stdint.h>

#ifndef __cplusplus
#include <uchar.h> /* char16_t in C11 */
#endif

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(QUORLINBMPSTATS_BUILD)
#    define QUORLINBMPSTATS_API __declspec(dllexport)
#  else
#    define QUORLINBMPSTATS_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define QUORLINBMPSTATS_API __attribute__((visibility("default")))
#else
#  define QUORLINBMPSTATS_API
#endif

/*
 * The calling convention on 32-bit Windows: __cdecl, the C default there (the caller pops the
 * arguments). The 32-bit QuorlinBMPStats.dll exports the function under the plain name "BMPReport",
 * as the 64-bit one does, so a host that finds it with GetProcAddress(module, "BMPReport") calls it
 * through a pointer of type int32_t (__cdecl *)(const char16_t*, const char16_t*). The header says
 * __cdecl so that programs built with __stdcall or __fastcall as their default (/Gz, /Gr, -mrtd)
 * call it correctly too. Elsewhere the macro is empty; 64-bit Windows has a single convention.
 */
#if defined(_M_IX86) || (defined(__i386__) && (defined(_WIN32) || defined(__CYGWIN__)))
#  define QUORLINBMPSTATS_CALL __cdecl
#else
#  define QUORLINBMPSTATS_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the report about the bitmap at bitmapPath into reportPath; always returns 999. */
QUORLINBMPSTATS_API int32_t QUORLINBMPSTATS_CALL BMPReport(const char16_t* bitmapPath,
                                                            const char16_t* reportPath);

#ifdef __cplusplus
}
#endif

#endif /* QUORLINBMPSTATS_H */

/*
 * QuorlinBMPStats analysis: the whole analysis of a Windows bitmap (BMP) file as a C library.
 *
 * One call analyses one bitmap (a file by its path, bytes in memory, or a stream the caller reads
 * for the library) and gives an analysis: the verdict with its anomaly codes, every rendering that
 * bmpreport writes (the text report, the JSON line, the CSV row, the check line), all from that one
 * reading, and the decoded picture as RGBA.
 *
 * Contract:
 *   - Every function that can fail returns a qbs_status; qbs_status_message names each. Nothing
 *     aborts and nothing throws, also when memory runs out (QBS_ERROR_OUT_OF_MEMORY).
 *   - No global state: options and analyses are the caller's handles, and so are the threads a
 *     large picture is decoded on (qbs_options_set_decode_threads), which end when their options
 *     are freed. Any number of threads may analyse at once; one handle may be read by several
 *     threads at once, but not freed or set while another uses it.
 *   - A bitmap that cannot be opened or is not a bitmap still gives an analysis (QBS_OK): its
 *     verdict is QBS_VERDICT_FAILED and its renderings are bmpreport's for that file. Two kinds
 *     whose text report fails are judged as the check line judges them: a bitmap whose header is
 *     shorter than the 40 bytes the report reads, by that header, and an OS/2 bitmap array, by
 *     the bitmaps it holds.
 *   - Strings are NUL-terminated bytes. A path is UTF-8 on Windows (opened through the wide file
 *     API) and bytes elsewhere, every byte kept; a name (of bytes or of a stream) is shown as the
 *     record's path. Strings an analysis returns live as long as the analysis.
 *   - Memory: an analysis holds its renderings (about 10 KiB, more for a long path) and, when asked
 *     for, its picture (4 bytes a pixel, at most 4 x the pixel limit). While it analyses, the
 *     library takes at most about 3.5 MiB more, whatever the bitmap: a 256 KiB read block, some
 *     40 KiB of row buffers, a 2 MiB set of the colors seen, and a 1 MiB block of rows and 80 KiB
 *     of marks for a top-down RLE picture. A stream is read once, forward, with 64 KiB more (its
 *     first bytes, kept), and holds a top-down picture's pixel data, up to 32 MiB, to hash it.
 */
#ifndef QUORLINBMPSTATS_ANALYSIS_H
#define QUORLINBMPSTATS_ANALYSIS_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(QBS_ANALYSIS_BUILD)
#    define QBS_ANALYSIS_API __declspec(dllexport)
#  elif defined(QBS_ANALYSIS_STATIC)
#    define QBS_ANALYSIS_API
#  else
#    define QBS_ANALYSIS_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define QBS_ANALYSIS_API __attribute__((visibility("default")))
#else
#  define QBS_ANALYSIS_API
#endif

/* __cdecl on 32-bit Windows, whatever the caller's default convention; empty elsewhere. */
#if defined(_M_IX86) || (defined(__i386__) && (defined(_WIN32) || defined(__CYGWIN__)))
#  define QBS_ANALYSIS_CALL __cdecl
#else
#  define QBS_ANALYSIS_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum qbs_status {
    QBS_OK = 0,
    /* A null pointer where one is needed, or a value the call does not know. */
    QBS_ERROR_INVALID_ARGUMENT = 1,
    QBS_ERROR_OUT_OF_MEMORY = 2,
    /* A stream's read or seek told of an error: the analysis is not made. */
    QBS_ERROR_READ_FAILED = 3,
    /* The options left out what the call asks for: a rendering not chosen, a picture not asked
       for or with headers only, a verdict where only the text report was chosen. */
    QBS_ERROR_NOT_ANALYZED = 4,
    /* The bitmap has no picture: it got an error line instead of a report, or its pixels are not
       decoded (the record's "decoded" tells why), or the decoder counts them without handing them
       over (a top-down picture read from a stream that cannot seek, past the 32 MiB of pixel
       data such a stream holds). */
    QBS_ERROR_NO_PICTURE = 5,
    /* The picture has more pixels than the options' pixel limit. */
    QBS_ERROR_PICTURE_TOO_LARGE = 6,
    /* The caller's buffer holds fewer bytes than the picture (or the CSV header) needs. */
    QBS_ERROR_BUFFER_TOO_SMALL = 7
} qbs_status;

/* What the check makes of a bitmap: no anomaly, the worst one a warning or an error, or no
   report at all (the file does not open, or is not a bitmap). */
typedef enum qbs_verdict {
    QBS_VERDICT_OK = 0,
    QBS_VERDICT_WARNING = 1,
    QBS_VERDICT_ERROR = 2,
    QBS_VERDICT_FAILED = 3
} qbs_verdict;

/* The renderings, as bmpreport writes them: the text report (the same bytes as BMPReport's
   report), --format json, --format csv (the header row and one row, each ending in CR LF) and
   --check; QBS_RENDER_ALL is these four. The text view and the check line of --check -Z are
   chosen by their own names. */
enum {
    QBS_RENDER_TEXT = 1,
    QBS_RENDER_JSON = 2,
    QBS_RENDER_CSV = 4,
    QBS_RENDER_CHECK = 8,
    QBS_RENDER_ALL = 15,
    /* Only for qbs_analysis_render: the CSV header row, with any rendering chosen. */
    QBS_RENDER_CSV_HEADER = 16,
    /* The check line with the path as stored and a NUL byte after it, in place of the shown path
       and ": " (PATH\0ok\n, as bmpreport --check -Z writes it). */
    QBS_RENDER_CHECK_NUL = 32,
    /* bmpreport's text output (--format text): the text report and, for a header that the
       report's 40 bytes do not show (a core, OS/2 or unknown one), one line after it that says
       what it declares: "Declared header: core (12 bytes), 127 x 64, 8 bits, none". It reads the
       header as declared, as headers only do, so the verdict is known. */
    QBS_RENDER_TEXT_VIEW = 64
};

/* Where the decoded picture goes: nowhere, a buffer the library allocates and the analysis owns,
   or the caller's buffer (qbs_options_set_picture_buffer). */
typedef enum qbs_picture_mode {
    QBS_PICTURE_NONE = 0,
    QBS_PICTURE_ALLOCATE = 1,
    QBS_PICTURE_BUFFER = 2
} qbs_picture_mode;

/* The pixel limit unless set: 2^26 pixels, 256 MiB of RGBA. */
#define QBS_DEFAULT_PIXEL_LIMIT ((uint64_t)1 << 26)

typedef struct qbs_options qbs_options;
typedef struct qbs_analysis qbs_analysis;

/* A file the caller opened: a file descriptor, or a HANDLE on Windows. */
#if defined(_WIN32)
typedef void* qbs_descriptor;
#else
typedef int qbs_descriptor;
#endif

/* The open error of a file that is no regular file (a FIFO, a device, a folder): its reason is
   "not a regular file". */
#define QBS_NOT_A_REGULAR_FILE (-1)

/*
 * A stream the caller reads for the library, with its context. read is required; seek and
 * length may be null. The calls come from the analysing thread, in order, during the analysis.
 *   read:   up to size bytes into buffer from where the stream stands; returns the count read,
 *           0 at the end, or a negative value for an error (the analysis then fails with
 *           QBS_ERROR_READ_FAILED).
 *   seek:   moves to offset bytes from the start (past the end, reads give 0); returns 0, or
 *           nonzero for an error. Without it the stream is read once, forward, as bmpreport reads
 *           a pipe.
 *   length: sets *length to the stream's whole length and returns 0, or returns nonzero when it
 *           is not known. Used only with seek: the size anomalies need both.
 */
typedef struct qbs_reader {
    void* context;
    ptrdiff_t(QBS_ANALYSIS_CALL* read)(void* context, void* buffer, size_t size);
    int(QBS_ANALYSIS_CALL* seek)(void* context, uint64_t offset);
    int(QBS_ANALYSIS_CALL* length)(void* context, uint64_t* length);
} qbs_reader;

/* The library's version, such as "1.0.0.1". */
QBS_ANALYSIS_API const char* QBS_ANALYSIS_CALL qbs_version(void);
/* A sentence for each status; "unknown status" for any other value. */
QBS_ANALYSIS_API const char* QBS_ANALYSIS_CALL qbs_status_message(qbs_status status);

/*
 * Options. A null options pointer means the defaults: every rendering, the pixels decoded, no
 * picture, paths that name no regular file refused. Setting options while an analysis reads
 * them is not allowed; reading them from several analyses at once is.
 */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_options_new(qbs_options** options);
/* Frees the options and ends their decode threads, waiting for each to end; no analysis may be
   using them. */
QBS_ANALYSIS_API void QBS_ANALYSIS_CALL qbs_options_free(qbs_options* options);
/* Reads the headers and no pixel (bmpreport --headers-only): the record's "decoded" is null. */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_options_set_headers_only(qbs_options* options,
                                                                          int headers_only);
/* The renderings to make, QBS_RENDER_* or'ed (default QBS_RENDER_ALL). The library reads only
   what they need: the text report alone reads what BMPReport reads and finds no anomalies. */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_options_set_renderings(qbs_options* options,
                                                                        unsigned renderings);
/* QBS_PICTURE_NONE or QBS_PICTURE_ALLOCATE; QBS_PICTURE_BUFFER comes with its buffer, below. */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_options_set_picture(qbs_options* options,
                                                                     qbs_picture_mode mode);
/* The picture into rgba, which holds capacity bytes and must outlive the analysis' use of it;
   sets the mode to QBS_PICTURE_BUFFER. */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_options_set_picture_buffer(qbs_options* options,
                                                                            void* rgba,
                                                                            size_t capacity);
/* The most pixels (width x height) a picture may have; the record itself is never limited. */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_options_set_pixel_limit(qbs_options* options,
                                                                         uint64_t pixels);
/* Paths: read whatever the path opens, as BMPReport does, instead of refusing, without waiting
   for it, anything but a regular file (a FIFO, a device, a folder: "not a regular file"). */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_options_set_any_file(qbs_options* options,
                                                                      int any_file);

/* A large picture's pixels decoded side by side on up to threads threads, the analysing one
   included (1, the default: that thread alone; more than 16 count as 16; 0 is refused), and one
   more for each 4 MiB of pixel data: an uncompressed picture of 8 bits a pixel or more with more
   than 4 MiB of pixel data, read from a path, a descriptor or a regular standard input (not bytes,
   a caller's stream or a pipe), decoded in full (for JSON, CSV or a picture, not the check line
   alone), and not on Windows or in WebAssembly. The record, the hash and the
   picture are those of one thread, byte for byte. The threads are the options': a pool of their own,
   started the first time one of their pictures is decoded so, then waiting for the next, shared
   by every analysis with these options, never more threads than the most they were set to, less
   one, and ended by qbs_options_free. */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_options_set_decode_threads(qbs_options* options,
                                                                            unsigned threads);

/* Pixels whose palette index is past the palette are decoded black (0, 0, 0, 255), as decoders
   show them, and the picture has them so; with rgba (4 bytes: red, green, blue, alpha) the picture
   has them in that color instead, so that they can be told from black pixels (null: black again).
   The record and its hash stay those of the picture as decoded. Bytes in memory and a stream that
   seeks are read once more for it, only when the decoder met such an index; a path and a stream
   read once forward keep them black. */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_options_set_past_palette_color(
    qbs_options* options, const uint8_t* rgba);

/*
 * Analyses. Each sets *analysis to a new analysis, which qbs_analysis_free releases, or to null
 * when it fails. name is the record's path.
 */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_analyze_path(const char* path,
                                                              const qbs_options* options,
                                                              qbs_analysis** analysis);
#if defined(_WIN32)
/* A UTF-16 path, which may name a file that no UTF-8 string names; the record shows it in UTF-8
   (an unpaired surrogate as U+FFFD). */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_analyze_path_w(const wchar_t* path,
                                                                const qbs_options* options,
                                                                qbs_analysis** analysis);
#endif
/* size bytes at bytes (null only when size is 0), read as a regular file of that length. */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_analyze_bytes(const char* name,
                                                               const void* bytes, size_t size,
                                                               const qbs_options* options,
                                                               qbs_analysis** analysis);
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_analyze_reader(const char* name,
                                                                const qbs_reader* reader,
                                                                const qbs_options* options,
                                                                qbs_analysis** analysis);
/* The process's standard input, from where it stands: by position when it is a regular file,
   else once forward, waiting for its bytes as bmpreport does with the path "-". */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_analyze_standard_input(
    const char* name, const qbs_options* options, qbs_analysis** analysis);
/* A file the caller opened for reading and keeps, say one it opened relative to a folder it
   holds (openat): it is read by position from its start, and never closed; where it stands
   afterwards is not said (on Windows and in WebAssembly the reads move it). It must be a regular
   file: anything else gets the analysis of a path that names no regular file, whatever the
   options say of paths, and a descriptor that is not open that of a path that does not open
   (EBADF). A negative descriptor (a null or invalid HANDLE) is QBS_ERROR_INVALID_ARGUMENT. */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_analyze_descriptor(const char* name,
                                                                    qbs_descriptor file,
                                                                    const qbs_options* options,
                                                                    qbs_analysis** analysis);
/* The analysis of a file that the caller could not open itself: what the library gives for a
   path that does not open, with error as the errno value of the open (QBS_NOT_A_REGULAR_FILE for
   one the caller refused to read, 0 when not known). */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_analyze_open_error(const char* name, int error,
                                                                    const qbs_options* options,
                                                                    qbs_analysis** analysis);
QBS_ANALYSIS_API void QBS_ANALYSIS_CALL qbs_analysis_free(qbs_analysis* analysis);

/* The verdict; QBS_ERROR_NOT_ANALYZED when only the text report was chosen for a bitmap that got
   one (its anomalies are not looked for). */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_analysis_verdict(const qbs_analysis* analysis,
                                                                  qbs_verdict* verdict);
/* The anomaly codes, such as "size_wraps", in the order the renderings list them: index from 0
   to qbs_analysis_code_count - 1; null past the last. */
QBS_ANALYSIS_API size_t QBS_ANALYSIS_CALL qbs_analysis_code_count(const qbs_analysis* analysis);
QBS_ANALYSIS_API const char* QBS_ANALYSIS_CALL qbs_analysis_code(const qbs_analysis* analysis,
                                                                size_t index);
/* For a failed bitmap: its kind ("cannot_open", "cannot_read_file_header", "not_a_bitmap",
   "cannot_read_info_header") and its reason in one line ("No such file or directory", "not a
   regular file", "File is not a valid BMP file (magic number: 0x4D42)"); null otherwise. */
QBS_ANALYSIS_API const char* QBS_ANALYSIS_CALL qbs_analysis_failure_kind(
    const qbs_analysis* analysis);
QBS_ANALYSIS_API const char* QBS_ANALYSIS_CALL qbs_analysis_failure_reason(
    const qbs_analysis* analysis);
/* The errno value of an open that failed; 0 for any other analysis, or when no error is known. */
QBS_ANALYSIS_API int QBS_ANALYSIS_CALL qbs_analysis_open_error(const qbs_analysis* analysis);

/* One rendering (QBS_RENDER_TEXT, _TEXT_VIEW, _JSON, _CSV, _CHECK, _CHECK_NUL or _CSV_HEADER),
   with its length, NUL after it. */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_analysis_render(const qbs_analysis* analysis,
                                                                 unsigned rendering,
                                                                 const char** text,
                                                                 size_t* length);
/* The CSV header row into buffer, NUL after it; *length is its length without the NUL, also when
   capacity is too small (QBS_ERROR_BUFFER_TOO_SMALL). */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_csv_header(char* buffer, size_t capacity,
                                                            size_t* length);

/*
 * The decoded picture: width x height RGBA pixels, 4 bytes each, top row first, each row left to
 * right; pixels that no code set (RLE jumps, data cut short) are (0, 0, 0, 0). The record's
 * rgba_xxh128 hashes the same bytes with the rows bottom first. *rgba points into the analysis
 * (QBS_PICTURE_ALLOCATE) or into the caller's buffer, and is null for a picture of no pixels.
 * Width and height are set also for QBS_ERROR_PICTURE_TOO_LARGE and QBS_ERROR_BUFFER_TOO_SMALL.
 */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_analysis_picture(const qbs_analysis* analysis,
                                                                  const uint8_t** rgba,
                                                                  uint32_t* width,
                                                                  uint32_t* height);

/*
 * The palette the decoder took, for a picture of 8 bits per pixel or fewer: *count entries (at
 * most 256) of 3 bytes each, red, green, blue, each read as the header declares its entries (3
 * bytes for a 12-byte core header, 4 for the others, blue first), and only those that fit before
 * the pixel data and are in the file; a pixel whose index is past them is decoded black. *count is
 * 0 for a picture without a palette. *rgb points into the analysis. QBS_ERROR_NOT_ANALYZED when
 * no pixel was read: headers only, the text report alone, or a bitmap that failed.
 */
QBS_ANALYSIS_API qbs_status QBS_ANALYSIS_CALL qbs_analysis_palette(const qbs_analysis* analysis,
                                                                  const uint8_t** rgb,
                                                                  uint32_t* count);

#ifdef __cplusplus
}
#endif

#endif /* QUORLINBMPSTATS_ANALYSIS_H */

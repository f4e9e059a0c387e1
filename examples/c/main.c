/* Writes the report about BITMAP into REPORT through the library's C interface. */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>

#include <QuorlinBMPStats.h>

/* The argument, in the encoding of the user's locale, as a new null-terminated UTF-16 string; a
 * byte that starts no valid character becomes U+FFFD. No character takes more UTF-16 units than
 * it has bytes, so the string needs at most one unit a byte. */
static char16_t* ToUtf16(const char* text) {
    const char* end = text + strlen(text);
    char16_t* out = malloc((size_t)(end - text + 1) * sizeof *out);
    size_t n = 0;
    mbstate_t state;
    if (out == NULL) return NULL;
    memset(&state, 0, sizeof state);
    /* The terminator is part of the input: converting it ends the loop, after the second half of
     * a surrogate pair that the last character may still owe. */
    for (;;) {
        const size_t got = mbrtoc16(&out[n], text, (size_t)(end - text) + 1, &state);
        if (got == 0) break;
        if (got == (size_t)-1 || got == (size_t)-2) {
            out[n++] = 0xFFFD;
            ++text;
            memset(&state, 0, sizeof state);
        } else if (got == (size_t)-3) {
            ++n;
        } else {
            ++n;
            text += got;
        }
    }
    return out;
}

int main(int argc, char** argv) {
    char16_t* bitmap;
    char16_t* report;
    if (argc != 3) {
        fprintf(stderr, "usage: %s BITMAP REPORT\n", argv[0]);
        return 2;
    }
    setlocale(LC_ALL, "");
    bitmap = ToUtf16(argv[1]);
    report = ToUtf16(argv[2]);
    if (bitmap == NULL || report == NULL) {
        fprintf(stderr, "%s: out of memory\n", argv[0]);
        return 1;
    }
    /* The result is always 999: success shows in the report and on standard output. */
    BMPReport(bitmap, report);
    free(bitmap);
    free(report);
    return 0;
}

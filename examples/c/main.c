/* Writes the report about BITMAP into REPORT through the library's C interface. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <QuorlinBMPStats.h>

/* UTF-8 to a new null-terminated UTF-16 string; a byte that does not start a well-formed
 * sequence becomes U+FFFD. A string never needs more UTF-16 units than it has bytes. */
static char16_t* Utf8ToUtf16(const char* text) {
    const unsigned char* p = (const unsigned char*)text;
    char16_t* out = malloc((strlen(text) + 1) * sizeof *out);
    size_t n = 0;
    if (out == NULL) return NULL;
    while (*p != 0) {
        unsigned long code = *p;
        int extra = code < 0x80 ? 0 : code >= 0xC2 && code < 0xE0 ? 1
                  : code >= 0xE0 && code < 0xF0 ? 2 : code >= 0xF0 && code < 0xF5 ? 3 : -1;
        int i;
        if (extra > 0) code &= 0x3Fu >> extra;
        for (i = 1; extra > 0 && i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) { extra = -1; break; }
            code = (code << 6) | (p[i] & 0x3Fu);
        }
        /* Overlong forms, surrogates and values past U+10FFFF are not well-formed. */
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
            extra = -1;
        }
        if (extra < 0) {
            out[n++] = 0xFFFD;
            ++p;
            continue;
        }
        if (code < 0x10000) {
            out[n++] = (char16_t)code;
        } else {
            code -= 0x10000;
            out[n++] = (char16_t)(0xD800 + (code >> 10));
            out[n++] = (char16_t)(0xDC00 + (code & 0x3FF));
        }
        p += extra + 1;
    }
    out[n] = 0;
    return out;
}

int main(int argc, char** argv) {
    char16_t* bitmap;
    char16_t* report;
    if (argc != 3) {
        fprintf(stderr, "usage: %s BITMAP REPORT\n", argv[0]);
        return 2;
    }
    bitmap = Utf8ToUtf16(argv[1]);
    report = Utf8ToUtf16(argv[2]);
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

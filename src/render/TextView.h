// The text view, what bmpreport writes for --format text: the text report, byte for byte the one
// BMPReport writes, and after it one line that says what the header declares when the report's 40
// bytes are not the header a decoder reads (a core, OS/2 or unknown one): a reader of the report
// alone would take its width, depth and compression from the wrong bytes.
#ifndef QBS_TEXT_VIEW_H
#define QBS_TEXT_VIEW_H

#include "report/BitmapAnalysis.h"
#include "report/ReportText.h"

namespace qbs {

// How that line starts.
inline constexpr char kDeclaredHeaderLineStart[] = "Declared header: ";

// "Declared header: VERSION (N bytes), W x H, B bits, COMPRESSION" and a newline, for a core, os2
// or unknown header read as declared, after a full report or an error line alike; nothing for any
// other.
void WriteDeclaredHeaderLine(ReportText& out, const BitmapAnalysis& analysis);

// The compression as the header's version names it: "none", "RLE8", "RLE4", "RLE24", "Huffman 1D",
// "bit fields", "alpha bit fields", "JPEG", "PNG", or "unknown (N)".
void AppendDeclaredCompression(ReportText& out, const BitmapAnalysis& analysis);

// The text report, then that line.
void WriteTextView(ReportText& out, const BitmapAnalysis& analysis);

}  // namespace qbs

#endif

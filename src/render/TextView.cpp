/*
 * Appends the text report to the caller's buffer, then a line on the declared header where its
 * version calls for one. The compression name comes from the mapping that also sets the decoder's
 * format, so the two agree.
 */
#include "render/TextView.h"

#include "report/ReportSections.h"

namespace qbs {
namespace {

bool ReportShowsAnotherHeader(const DeclaredHeader& header) {
    switch (header.version) {
        case HeaderVersion::kCore:
        case HeaderVersion::kOs2:
        case HeaderVersion::kUnknown: return true;
        default: return false;
    }
}

}  // namespace

void AppendDeclaredCompression(ReportText& out, const BitmapAnalysis& analysis) {
    const DeclaredHeader& header = analysis.declared;
    // Each version's codes as the decoder takes them, so that the line names what it decodes.
    switch (PixelFormatOf(analysis.file, header, nullptr).encoding) {
        case PixelEncoding::kUncompressed: return out.Put("none");
        case PixelEncoding::kBitFields:
            // Codes 3 and 6 share this encoding outside OS/2 and core headers, so the stored code
            // picks the name.
            return out.Put(header.compression == 6 ? "alpha bit fields" : "bit fields");
        case PixelEncoding::kRle8: return out.Put("RLE8");
        case PixelEncoding::kRle4: return out.Put("RLE4");
        // Code 4 gives this in an OS/2 or core header, but JPEG in the others.
        case PixelEncoding::kRle24: return out.Put("RLE24");
        case PixelEncoding::kJpeg: return out.Put("JPEG");
        case PixelEncoding::kPng: return out.Put("PNG");
        case PixelEncoding::kHuffman1D: return out.Put("Huffman 1D");
        case PixelEncoding::kUnsupported: break;
    }
    // Code 5 in an OS/2 header, for example, prints "unknown (5)".
    out.Print("unknown (%u)", header.compression);
}

void WriteDeclaredHeaderLine(ReportText& out, const BitmapAnalysis& analysis) {
    // The failure is not tested: a short header held whole can be declared although the report is
    // an error line.
    if (!analysis.hasDeclaredHeader || !ReportShowsAnotherHeader(analysis.declared)) return;
    const DeclaredHeader& header = analysis.declared;
    out.Put(kDeclaredHeaderLineStart);
    out.Print("%s (%u bytes), %d x %d, %u bits, ", HeaderVersionName(header.version), header.size,
              header.width, header.height, unsigned{header.bitsPerPixel});
    AppendDeclaredCompression(out, analysis);
    out.Put("\n");
}

void WriteTextView(ReportText& out, const BitmapAnalysis& analysis) {
    WriteTextReport(out, analysis);
    WriteDeclaredHeaderLine(out, analysis);
}

}  // namespace qbs

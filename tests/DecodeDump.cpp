// qbs_decode_dump BITMAP OUT: decodes the bitmap as the analysis does for JSON, CSV and the check,
// and writes OUT: one line "STATUS WIDTH HEIGHT PICTURE" (PICTURE 1 when the RGBA bytes follow, 0
// when the decoder hands no picture out) and then the picture's RGBA bytes, bottom row first. The
// decoder's corpus test compares them with an outside decoder's. A bitmap whose report fails has
// no decoding: exit status 1.
#include <cstdio>
#include <vector>

#include "report/BitmapAnalysis.h"

namespace {

class Collect : public qbs::RowSink {
public:
    void Row(uint32_t, uint32_t, const uint8_t* rgba, uint32_t count) override {
        bytes.insert(bytes.end(), rgba, rgba + 4 * static_cast<std::size_t>(count));
    }
    std::vector<uint8_t> bytes;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qbs_decode_dump BITMAP OUT\n");
        return 2;
    }
    Collect sink;
    qbs::AnalysisOptions options;
    options.readDeclaredHeader = true;
    options.decodePixels = true;
    options.pixelSink = &sink;
    // Only pictures of a size worth comparing.
    options.pixelSinkLimit = uint64_t{1} << 24;
    qbs::BitmapAnalysis analysis;
    qbs::AnalyzeBitmapFile(argv[1], options, analysis);
    if (!analysis.hasDecoded) {
        std::fprintf(stderr, "qbs_decode_dump: %s is not decoded: its report fails\n", argv[1]);
        return 1;
    }
    const qbs::DecodedFacts& facts = analysis.decoded;
    const qbs::DeclaredHeader& header = analysis.declared;
    const bool collected =
        qbs::PictureColumns(header) * qbs::PictureRows(header) <= options.pixelSinkLimit;
    const bool picture =
        collected && facts.status != qbs::DecodeStatus::kNotDecoded && facts.hashed;
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    std::fprintf(out, "%s %ld %ld %d\n", qbs::DecodeStatusName(facts.status),
                 static_cast<long>(header.width), static_cast<long>(header.height),
                 picture ? 1 : 0);
    if (picture) std::fwrite(sink.bytes.data(), 1, sink.bytes.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}

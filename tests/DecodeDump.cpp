// qbs_decode_dump BITMAP OUT: decodes the bitmap as its header declares it and writes OUT: one
// line "STATUS WIDTH HEIGHT PICTURE" (PICTURE 1 when the RGBA bytes follow, 0 when the decoder
// hands no picture out) and then the picture's RGBA bytes, bottom row first. The decoder's corpus
// test compares them with an outside decoder's.
#include <cstdio>
#include <vector>

#include "DeclaredFormat.h"
#include "bitmap/BitmapFile.h"
#include "decode/PixelDecoder.h"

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
    qbs::BitmapStream bitmap;
    uint64_t length = 0;
    if (!bitmap.Open(argv[1]) || !bitmap.RegularFileLength(&length)) {
        std::fprintf(stderr, "qbs_decode_dump: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> head(4096);
    head.resize(bitmap.Read(head.data(), 1, head.size()));
    qbs::PixelFormat format;
    if (!qbs_test::DeclaredFormat(head.data(), head.size(), length, &format)) {
        std::fprintf(stderr, "qbs_decode_dump: no header in %s\n", argv[1]);
        return 1;
    }
    // A sink is handed every pixel, unset ones too: only pictures of a size worth comparing.
    const uint64_t pixels = uint64_t{format.width < 0 ? 0u : static_cast<uint32_t>(format.width)} *
                            (format.height < 0 ? 0u - static_cast<uint32_t>(format.height)
                                               : static_cast<uint32_t>(format.height));
    Collect sink;
    const bool collect = pixels <= (uint64_t{1} << 24);
    const qbs::DecodedFacts facts = qbs::DecodePixels(bitmap, format, collect ? &sink : nullptr);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    const bool picture = collect && facts.status != qbs::DecodeStatus::kNotDecoded && facts.hashed;
    std::fprintf(out, "%s %ld %ld %d\n", qbs::DecodeStatusName(facts.status),
                 static_cast<long>(format.width), static_cast<long>(format.height),
                 picture ? 1 : 0);
    if (picture) std::fwrite(sink.bytes.data(), 1, sink.bytes.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}

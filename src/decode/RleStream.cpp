/*
 * Decodes an RLE stream into the tally in one pass, recording no code positions.
 */
#include "decode/RleStream.h"

namespace qbs {

RleRead DecodeRleStream(BlockReader& reader, const PixelFormat& format, uint32_t width,
                        uint32_t height, PictureTally& tally) {
    // A named object, because the decoder holds a reference to it.
    NoMarks marks;
    RleDecoder<PictureTally> decoder(reader, format, width, height, tally, marks);
    return decoder.Decode();
}

}  // namespace qbs

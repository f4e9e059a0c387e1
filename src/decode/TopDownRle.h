// Top-down RLE places the top row first, against the hash's order (bottom row first). A first
// pass over the stream counts the picture and marks, for each segment of it (the rows that fill
// 1 MiB of RGBA, or a 1 MiB piece of a wider row), the code where the codes that reach it start
// and the offset where they end. A second pass hashes the segments from the bottom up, each
// decoded from its mark into a block of RGBA, so every byte of the stream is read twice at most
// whatever the height, with a 1 MiB block and a table of at most 2,049 marks (80 KiB).
#ifndef QBS_TOP_DOWN_RLE_H
#define QBS_TOP_DOWN_RLE_H

#include <cstdint>

#include "decode/BlockReader.h"
#include "decode/PictureTally.h"
#include "decode/PixelDecoder.h"
#include "decode/RleStream.h"

namespace qbs {

struct TopDownHash {
    bool hashed;
    bool unheld;       // not hashed: the stream cannot seek and its block could not hold it all
    bool outOfMemory;  // not hashed: the marks, the segment's block or the hold were not had
    uint64_t high, low;
};

// The first pass counts into the tally (made unordered). With hash given, for a picture of at
// most kMaxHashedPixels, the second pass fills it and hands the sink, when given, the rows bottom
// up, in pieces of at most 1 MiB; hash->hashed is false where the memory for it could not be had,
// or where the stream can be read neither again nor from the reader's block.
RleRead DecodeTopDownRle(BlockReader& reader, const PixelFormat& format, uint32_t width,
                         uint32_t height, PictureTally& tally, RowSink* sink, TopDownHash* hash);

}  // namespace qbs

#endif

// RLE8, RLE4 and OS/2 RLE24: the codes from the start of the pixel data to the end of the file.
// `(n, v)` with n > 0 is a run of n pixels, `0 0` ends the line, `0 1` the bitmap, `0 2 dx dy`
// jumps right and up, `0 n` (n >= 3) is n literal pixels padded to 16 bits. An RLE24 run's value
// is 3 bytes, B G R. The codes only ever move forward through the picture, so the pixels reach the
// tally in order with the unset stretches between them counted, not stored: a picture of any
// width costs no more memory than a small one.
#ifndef QBS_RLE_STREAM_H
#define QBS_RLE_STREAM_H

#include <cstdint>

#include "bitmap/BitmapFile.h"
#include "decode/PictureTally.h"
#include "decode/PixelDecoder.h"

namespace qbs {

struct RleRead {
    bool ready;          // false: no buffer could be had, nothing was read
    bool truncated;      // the stream ended before an end of bitmap
    bool runPastRow;     // a pixel dropped past the row's stored size
    bool pastLastRow;    // a pixel dropped above the last row
};

RleRead DecodeRleStream(BitmapStream& bitmap, const PixelFormat& format, uint32_t width,
                        uint32_t height, PictureTally& tally);

// Top-down RLE places the top row first, against the hash's order. It is hashed in bands of rows
// of up to 1 MiB of RGBA, from the bottom band up, each a pass over the whole stream; false (not
// hashed) for a picture that needs more than 64 passes or whose row alone exceeds a band, and when
// no band can be had, which sets *outOfMemory. The sink, when given, gets whole rows.
bool HashTopDownRle(BitmapStream& bitmap, const PixelFormat& format, uint32_t width,
                    uint32_t height, RowSink* sink, uint64_t* high, uint64_t* low,
                    bool* outOfMemory);

}  // namespace qbs

#endif

// Rows of uncompressed pixel data: palette indices of 1, 2, 4 and 8 bits, 24-bit BGR, and 16 and
// 32 bits read through masks. Each row is padded to 4 bytes; a row is read in chunks, so a row's
// width costs no memory, and rows reach the tally bottom row first whichever way the file runs,
// unless they are read forward from a top-down file (a stream that cannot hold them all).
#ifndef QBS_UNCOMPRESSED_ROWS_H
#define QBS_UNCOMPRESSED_ROWS_H

#include <cstdint>

#include "decode/BlockReader.h"
#include "decode/PictureTally.h"
#include "decode/PixelDecoder.h"

namespace qbs {

struct RowsRead {
    bool ready;     // false: no buffer could be had, or bytes read once could not be read again
    bool cutShort;  // the file ended before the last pixel's bytes
};

// backward: a top-down file's rows from the last, so that they reach the tally in its order.
RowsRead DecodeUncompressedRows(BlockReader& reader, const PixelFormat& format, uint32_t width,
                                uint32_t height, bool backward, PictureTally& tally);

// Rows [first, first + count) of the picture, counted in the hash's order (bottom row first),
// into a band's tally; the reader is the band's own. A row cut short leaves the rest of the band
// unset.
RowsRead DecodeRowBand(BlockReader& reader, const PixelFormat& format, uint32_t width,
                       uint32_t height, uint64_t first, uint64_t count, PictureTally& tally);

}  // namespace qbs

#endif

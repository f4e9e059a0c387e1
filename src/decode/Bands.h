// A large uncompressed picture decoded in bands of rows on threads the caller lends
// (DecodeThreads): each band read with positional reads of its own, turned into RGBA, counted,
// summed and its colors collected by one thread, its pixels kept in a block of their own until
// the hash (and the sink) take the bands in the hash's order; the bands' counts, sums, flags and
// colors are merged at the end. The facts are those of one thread, byte for byte.
//
// Memory follows the threads that really run the picture's tasks, not those lent: a band holds at
// most 1 MiB of RGBA, and there are at most two more band blocks than running threads. Each
// thread's worker is made up front, and what it touches is touched once a thread runs it: a
// block reader (256 KiB), a converter (about 17 KiB), a tally (about 28 KiB, and 64 KiB of 16-bit
// color flags) and, for a picture of more than 16,384 colors, a 2 MiB color bitset: about 3.4 MiB
// a running thread and 2 MiB more. With the most threads taken, 16 (and one for each 4 MiB of
// pixel data), that is at most about 56 MiB, whatever the picture's size; tasks run one after
// another take what one thread takes.
#ifndef QBS_BANDS_H
#define QBS_BANDS_H

#include <cstdint>

#include "bitmap/BitmapFile.h"
#include "decode/DecodeThreads.h"
#include "decode/PixelDecoder.h"

namespace qbs {

// The most threads a picture's bands take.
constexpr uint32_t kMaxBandThreads = 16;

// Whether the picture is decoded in bands: uncompressed, of 8 bits a pixel or more, its pixel data
// of more than 4 MiB all in a file the stream reads with positional reads, hashed, a row of at
// most a band, and at least two threads lent.
bool DecodesInBands(const BitmapStream& bitmap, const PixelFormat& format, uint32_t width,
                    uint32_t height, const DecodeThreads* threads);

// Decodes it so; false (and facts untouched) when the memory for the bands could not be had.
bool DecodeInBands(BitmapStream& bitmap, const PixelFormat& format, uint32_t width,
                   uint32_t height, DecodeThreads& threads, RowSink* sink, DecodedFacts& facts);

}  // namespace qbs

#endif

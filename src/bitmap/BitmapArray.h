// OS/2 bitmap arrays: a file of "BA" headers, each followed by a bitmap of its own (its "BM" file
// header, info header and palette), chained by the offset of the next header. Every offset, the
// pixel data's too, counts from the start of the file.
#ifndef QBS_BITMAP_ARRAY_H
#define QBS_BITMAP_ARRAY_H

#include <cstddef>
#include <cstdint>

#include "bitmap/BitmapFile.h"

namespace qbs {

constexpr uint16_t kArrayMagic = 0x4142;  // "BA" read little-endian
constexpr std::size_t kArrayHeaderBytes = 14;
// The most entries walked: real arrays hold a few device variants of one picture, and each
// member costs a pass over its pixels.
constexpr std::size_t kMaxArrayEntries = 32;

struct ArrayHeader {
    uint16_t magic;
    uint32_t size;  // of this header and the headers of its bitmap
    uint32_t next;  // the next array header's offset; 0 after the last
    uint16_t displayWidth, displayHeight;
};

ArrayHeader DecodeArrayHeader(const unsigned char bytes[kArrayHeaderBytes]);

// The offsets of an array's headers, the first at 0: each next one lies past the one before it
// (so that no chain loops) and wholly in the file of the given length, and is a "BA" header; the
// walk stops at the first that is not, or after kMaxArrayEntries. Returns how many it found.
std::size_t FindArrayEntries(BitmapStream& bitmap, uint64_t length,
                             uint64_t offsets[kMaxArrayEntries]);

}  // namespace qbs

#endif

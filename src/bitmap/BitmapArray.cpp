/*
 * Walks a chain of little-endian array headers through a stream, collecting the offset of each one
 * that carries the magic.
 */
#include "bitmap/BitmapArray.h"

namespace qbs {

ArrayHeader DecodeArrayHeader(const unsigned char bytes[kArrayHeaderBytes]) {
    const auto u16 = [bytes](std::size_t at) {
        return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    };
    const auto u32 = [&u16](std::size_t at) {
        // Widened before the shift: a high half of 0x8000 or more would overflow a promoted int.
        return uint32_t{u16(at)} | uint32_t{u16(at + 2)} << 16;
    };
    return {u16(0), u32(2), u32(6), u16(10), u16(12)};
}

std::size_t FindArrayEntries(BitmapStream& bitmap, uint64_t length,
                             uint64_t offsets[kMaxArrayEntries]) {
    std::size_t count = 0;
    uint64_t offset = 0;
    // The sum cannot wrap, as the 64-bit offset only takes 32-bit values.
    while (count < kMaxArrayEntries && offset + kArrayHeaderBytes <= length) {
        unsigned char bytes[kArrayHeaderBytes];
        if (!bitmap.MoveTo(offset) || bitmap.Read(bytes, 1, sizeof bytes) != sizeof bytes) break;
        const ArrayHeader header = DecodeArrayHeader(bytes);
        if (header.magic != kArrayMagic) break;
        // Stored before its link is judged, so a header whose next is 0 still counts.
        offsets[count++] = offset;
        if (header.next <= offset) break;  // 0 ends the chain; a way back would loop
        offset = header.next;
    }
    return count;
}

}  // namespace qbs

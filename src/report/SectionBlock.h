// The heap blocks that the palette and pixel sections read the bitmap into.
//
// Both sections size their block from header fields, which a crafted file controls, so every
// such block goes through these two functions; a thread can watch what they take to prove that
// no header makes the library ask for more than the few kilobytes a report needs.
#ifndef QBS_SECTION_BLOCK_H
#define QBS_SECTION_BLOCK_H

#include <cstddef>

namespace qbs {

struct HeapUse {
    std::size_t blocks = 0;        // blocks taken
    std::size_t currentBytes = 0;  // taken and not yet released
    std::size_t peakBytes = 0;     // most held at once
    std::size_t largestBlock = 0;  // bytes of the largest single block
};

// Counts the calling thread's section blocks into use until it is called with null. Other
// threads are not affected; nothing is counted while no HeapUse is set.
void WatchHeapUse(HeapUse* use);

// A block of count items of size bytes, not cleared (its reader fills it); null if it cannot be
// had, also when the product does not fit.
void* AllocateBlock(std::size_t count, std::size_t size);
// Releases a block of AllocateBlock, given the same total size in bytes.
void ReleaseBlock(void* block, std::size_t bytes);

}  // namespace qbs

#endif

// Zeroed memory for a table that is touched all over (the color bitset): on Linux a private mapping
// aligned to 2 MiB, which the kernel may back with huge pages, so that scattered accesses do not
// each miss the TLB; elsewhere calloc. Either way the system zeroes the pages as they are touched.
#ifndef QBS_ZEROED_BLOCK_H
#define QBS_ZEROED_BLOCK_H

#include <cstddef>

namespace qbs {

// Null when the memory is not had.
void* AllocateZeroedBlock(std::size_t bytes);
// bytes as allocated.
void FreeZeroedBlock(void* block, std::size_t bytes);

}  // namespace qbs

#endif

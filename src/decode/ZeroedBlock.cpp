#include "decode/ZeroedBlock.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qbs {

#if defined(__linux__)

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* AllocateZeroedBlock(std::size_t bytes) {
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // A mapping of one huge page more holds an aligned stretch; the rest is given back at once.
    void* mapped = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(mapped, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + rounded), start + kHugePage - aligned);
    void* block = reinterpret_cast<void*>(aligned);
    // Only advice: without huge pages the block is the same, in small pages.
    (void)madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void FreeZeroedBlock(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    munmap(block, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}

#else

void* AllocateZeroedBlock(std::size_t bytes) { return std::calloc(1, bytes); }

void FreeZeroedBlock(void* block, std::size_t) { std::free(block); }

#endif

}  // namespace qbs

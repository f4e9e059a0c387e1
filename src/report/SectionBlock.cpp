/*
 * Wraps malloc and free with an overflow check and per-thread accounting: while a thread has a
 * HeapUse registered, its successful allocations and its releases update that record.
 */
#include "report/SectionBlock.h"

#include <cstdint>
#include <cstdlib>

namespace qbs {
namespace {
thread_local HeapUse* watchedUse = nullptr;
}  // namespace

void WatchHeapUse(HeapUse* use) { watchedUse = use; }

void* AllocateBlock(std::size_t count, std::size_t size) {
    // Dividing avoids the wrap: with a 64-bit size_t, 2^62 items of 4 bytes would multiply to 0.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    const std::size_t bytes = count * size;
    void* block = std::malloc(bytes);
    if (block != nullptr && watchedUse != nullptr) {
        ++watchedUse->blocks;
        watchedUse->currentBytes += bytes;
        if (watchedUse->currentBytes > watchedUse->peakBytes) {
            watchedUse->peakBytes = watchedUse->currentBytes;
        }
        if (bytes > watchedUse->largestBlock) watchedUse->largestBlock = bytes;
    }
    return block;
}

void ReleaseBlock(void* block, std::size_t bytes) {
    if (block != nullptr && watchedUse != nullptr) watchedUse->currentBytes -= bytes;
    std::free(block);
}

}  // namespace qbs

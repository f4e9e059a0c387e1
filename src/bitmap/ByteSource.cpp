/*
 * Copies bytes out of memory from a moving position, giving fewer than asked near the end and 0
 * past it.
 */
#include "bitmap/ByteSource.h"

#include <cstring>

namespace qbs {

std::size_t MemorySource::Read(void* buffer, std::size_t size) {
    if (position_ >= size_) return 0;
    const uint64_t left = size_ - position_;
    const std::size_t count = left < size ? static_cast<std::size_t>(left) : size;
    std::memcpy(buffer, bytes_ + position_, count);
    position_ += count;
    return count;
}

}  // namespace qbs

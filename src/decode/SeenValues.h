// Which of up to kValues values were seen, a byte each: storing a flag is cheaper per pixel than
// adding to a count, and once every value that can occur has been seen nothing is left to learn,
// so marking stops.
#ifndef QBS_SEEN_VALUES_H
#define QBS_SEEN_VALUES_H

#include <cstdint>
#include <cstring>

namespace qbs {

template <uint32_t kValues>
class SeenValues {
public:
    // Only the values below possible occur (16 for 4-bit indices).
    explicit SeenValues(uint32_t possible = kValues) : possible_(possible) {
        std::memset(seen_, 0, sizeof seen_);
    }

    void Mark(uint32_t value) { seen_[value] = 1; }
    // Every value from first up to, not including, end.
    void MarkRange(uint32_t first, uint32_t end) {
        if (first < end) std::memset(seen_ + first, 1, end - first);
    }
    // values are below possible.
    void MarkAll(const uint8_t* values, uint32_t count) {
        if (full_) return;
        for (uint32_t i = 0; i < count; ++i) seen_[values[i]] = 1;
        Marked(count);
    }
    // After count marks of a caller's own: looking whether all are seen costs a scan of the
    // flags, once for as many marks as there are values.
    void Marked(uint32_t count) {
        marksSinceReview_ += count;
        if (marksSinceReview_ >= possible_) {
            marksSinceReview_ = 0;
            full_ = std::memchr(seen_, 0, possible_) == nullptr;
        }
    }
    bool full() const { return full_; }

    bool seen(uint32_t value) const { return seen_[value] != 0; }
    // How many of the values below end were seen (end a multiple of 8): eight flags a load.
    uint32_t CountBelow(uint32_t end) const {
        uint32_t count = 0;
        for (uint32_t i = 0; i < end; i += 8) {
            uint64_t flags;
            std::memcpy(&flags, seen_ + i, 8);
            // Each flag is 0 or 1: the multiply adds the eight bytes into the top one.
            count += static_cast<uint32_t>((flags * 0x0101010101010101u) >> 56);
        }
        return count;
    }
    // Whether any of the eight values from first on (a multiple of 8) was seen.
    bool AnyOfEight(uint32_t first) const {
        uint64_t flags;
        std::memcpy(&flags, seen_ + first, 8);
        return flags != 0;
    }
    // Adds the values another has seen.
    void Merge(const SeenValues& other) {
        for (uint32_t i = 0; i < kValues; ++i) seen_[i] |= other.seen_[i];
    }

private:
    uint32_t possible_;
    bool full_ = false;
    uint32_t marksSinceReview_ = 0;
    uint8_t seen_[kValues];
};

}  // namespace qbs

#endif

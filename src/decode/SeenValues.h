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

// Which of kValues values were seen, a byte each: storing a flag is cheaper per pixel than adding
// to a count, and once every value has been seen nothing is left to learn, so marking stops.
#ifndef QBS_SEEN_VALUES_H
#define QBS_SEEN_VALUES_H

#include <cstdint>
#include <cstring>

namespace qbs {

template <uint32_t kValues>
class SeenValues {
public:
    SeenValues() { std::memset(seen_, 0, sizeof seen_); }

    void Mark(uint32_t value) { seen_[value] = 1; }
    // values are below kValues.
    template <typename Value>
    void MarkAll(const Value* values, uint32_t count) {
        if (full_) return;
        for (uint32_t i = 0; i < count; ++i) seen_[values[i]] = 1;
        // Looking whether all are seen costs a scan of the flags: once for as many marks.
        marksSinceReview_ += count;
        if (marksSinceReview_ >= kValues) {
            marksSinceReview_ = 0;
            full_ = std::memchr(seen_, 0, sizeof seen_) == nullptr;
        }
    }

    bool seen(uint32_t value) const { return seen_[value] != 0; }

private:
    bool full_ = false;
    uint32_t marksSinceReview_ = 0;
    uint8_t seen_[kValues];
};

}  // namespace qbs

#endif

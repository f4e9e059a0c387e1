// Exact sets of 24-bit colors, keyed by the low 24 bits of an RGBA word (R, G and B in memory
// order: any one-to-one key counts the same, and this one costs one AND). The large set is a bit
// for every color, 2 MiB on one huge page where the kernel has one; the small one, for pictures of
// a few thousand pixels, an open-addressing table sized for the picture up front, so that a small
// file never pays for touching 2 MiB.
#ifndef QBS_BENCH_FLOOR_COLOR_SETS_H
#define QBS_BENCH_FLOOR_COLOR_SETS_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "floor/Level.h"

namespace qbs_floor {
namespace QBS_FLOOR_LEVEL {

class LargeColorSet {
public:
    static constexpr size_t kBytes = size_t{1} << 21;

    // Holds any number of colors: the count of pixels is not needed.
    explicit LargeColorSet(uint64_t = 0) {
        // A mapping of twice the size holds a 2 MiB-aligned stretch, which a huge page can back.
        void* mapped = mmap(nullptr, 2 * kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) abort();
        mapping_ = static_cast<uint8_t*>(mapped);
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(mapping_) + kBytes - 1) & ~(kBytes - 1);
        bits_ = reinterpret_cast<uint64_t*>(aligned);
        (void)madvise(bits_, kBytes, MADV_HUGEPAGE);
    }
    ~LargeColorSet() { munmap(mapping_, 2 * kBytes); }
    LargeColorSet(const LargeColorSet&) = delete;
    LargeColorSet& operator=(const LargeColorSet&) = delete;

    void Insert(uint32_t rgba) {
        const uint32_t key = rgba & 0xFFFFFF;
        bits_[key >> 6] |= uint64_t{1} << (key & 63);
    }

    // The word of the pixel kAhead places on is asked for early, so that several scattered words
    // are on their way at once. No pixel is skipped for repeating the previous one's color: on
    // both noise and a smooth picture the branch cost more than the store it saved.
    void InsertPixels(const uint32_t* rgba, uint32_t count) {
        constexpr uint32_t kAhead = 32;
        uint32_t i = 0;
        for (; i + kAhead < count; ++i) {
            __builtin_prefetch(bits_ + ((rgba[i + kAhead] & 0xFFFFFF) >> 6), 1);
            Insert(rgba[i]);
        }
        for (; i < count; ++i) Insert(rgba[i]);
    }

    uint64_t Count() const {
        uint64_t count = 0;
        for (size_t i = 0; i < kBytes / 8; ++i) count += static_cast<uint64_t>(__builtin_popcountll(bits_[i]));
        return count;
    }

private:
    uint8_t* mapping_;
    uint64_t* bits_;
};

class SmallColorSet {
public:
    // most: the most colors it will hold; the table is kept at most half full.
    explicit SmallColorSet(uint64_t most) {
        uint32_t bits = 6;
        while ((uint64_t{1} << bits) < 2 * most) ++bits;
        shift_ = 32 - bits;
        mask_ = (uint32_t{1} << bits) - 1;
        slots_ = static_cast<uint32_t*>(malloc(sizeof(uint32_t) << bits));
        if (slots_ == nullptr) abort();
        memset(slots_, 0xFF, sizeof(uint32_t) << bits);
    }
    ~SmallColorSet() { free(slots_); }
    SmallColorSet(const SmallColorSet&) = delete;
    SmallColorSet& operator=(const SmallColorSet&) = delete;

    void Insert(uint32_t rgba) {
        const uint32_t key = rgba & 0xFFFFFF;
        if (key == last_) return;
        last_ = key;
        // The slot from the high bits of a multiply: neighbouring colors land far apart.
        uint32_t slot = (key * 0x9E3779B1u) >> shift_;
        while (slots_[slot] != key) {
            if (slots_[slot] == kEmpty) {
                slots_[slot] = key;
                ++count_;
                return;
            }
            slot = (slot + 1) & mask_;
        }
    }

    void InsertPixels(const uint32_t* rgba, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Insert(rgba[i]);
    }

    uint64_t Count() const { return count_; }

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // no 24-bit key
    uint32_t* slots_;
    uint32_t shift_;
    uint32_t mask_;
    uint32_t last_ = kEmpty;
    uint64_t count_ = 0;
};

// The largest picture the small set is for.
constexpr uint64_t kSmallPicturePixels = 1u << 16;

// Which of up to 65,536 values were seen, a byte each. Once every value has been seen there is
// nothing left to learn, and the floors stop marking.
class SeenFlags {
public:
    explicit SeenFlags(uint32_t values) : values_(values) { memset(flags_, 0, values); }

    void Mark(uint32_t value) { flags_[value] = 1; }
    void MarkAll(const uint8_t* values, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) flags_[values[i]] = 1;
    }
    bool seen(uint32_t value) const { return flags_[value] != 0; }
    bool full() const { return full_; }
    // Looks again whether every value is seen.
    void Review() { full_ = memchr(flags_, 0, values_) == nullptr; }

private:
    uint32_t values_;
    bool full_ = false;
    uint8_t flags_[65536];
};

}  // namespace QBS_FLOOR_LEVEL
}  // namespace qbs_floor

#endif

#include "decode/ColorSet.h"

#include <cstdlib>

#include "decode/Kernels.h"
#include "decode/ZeroedBlock.h"

namespace qbs {

namespace {

constexpr uint32_t kBitsetBytes = (uint32_t{1} << 24) / 8;
constexpr uint64_t kMostSizedColors = 65536;  // a table of 512 KiB at most
constexpr uint64_t kMostGrownColors = 16384;  // a table of 128 KiB at most

// How many pixels ahead the bitset word is asked for: a word of a noisy picture is seldom in the
// nearer caches, and the loop would otherwise wait on each one in turn.
constexpr uint32_t kPrefetchAhead = 32;

void PrefetchForWrite(const uint64_t* word) {
#if defined(__GNUC__)
    __builtin_prefetch(word, 1);
#else
    (void)word;
#endif
}

uint32_t BitsOf(uint32_t capacity) {
    uint32_t bits = 0;
    while ((uint32_t{1} << bits) < capacity) ++bits;
    return bits;
}

}  // namespace

ColorSet::ColorSet(uint64_t mostColors) {
    uint32_t capacity = kInlineSlots;
    while (capacity < 2 * mostColors && mostColors <= kMostSizedColors) capacity *= 2;
    uint32_t* slots = capacity == kInlineSlots
                          ? inline_
                          : static_cast<uint32_t*>(std::malloc(capacity * sizeof(uint32_t)));
    // Without the table sized up front, the set grows from the inline one as a large picture's.
    if (slots == nullptr) {
        slots = inline_;
        capacity = kInlineSlots;
    }
    UseSlots(slots, capacity);
}

ColorSet::~ColorSet() {
    FreeZeroedBlock(bits_, kBitsetBytes);
    if (slots_ != inline_) std::free(slots_);
}

void ColorSet::UseSlots(uint32_t* slots, uint32_t capacity) {
    for (uint32_t i = 0; i < capacity; ++i) slots[i] = kEmpty;
    slots_ = slots;
    capacity_ = capacity;
    // The slot is the top bits of the key times 2^32 / phi: neighbouring colors (gradients) land far
    // apart, and every bit of the key reaches the top ones.
    shift_ = 32 - BitsOf(capacity);
}

uint64_t ColorSet::Count() const {
    if (bits_ == nullptr) return count_;
    return ActiveKernels().countOnes(reinterpret_cast<const uint8_t*>(bits_), kBitsetBytes);
}

void ColorSet::Merge(const ColorSet& other) {
    exact_ = exact_ && other.exact_;
    if (other.bits_ == nullptr) {
        for (uint32_t i = 0; i < other.capacity_; ++i) {
            if (other.slots_[i] != kEmpty) Insert(other.slots_[i]);
        }
        return;
    }
    if (bits_ == nullptr && !SwitchToBits()) {
        exact_ = false;
        return;
    }
    for (uint32_t i = 0; i < kBitsetBytes / 8; ++i) bits_[i] |= other.bits_[i];
}

void ColorSet::InsertPixels(const uint8_t* rgba, uint32_t count) {
    uint32_t i = 0;
    for (; i < count && bits_ == nullptr; ++i) {
        const uint32_t key = KeyOf(rgba + 4 * std::size_t{i});
        if (key != last_) InsertIntoTable(key);
    }
    uint64_t* bits = bits_;
    for (; i < count; ++i) {
        if (i + kPrefetchAhead < count) {
            PrefetchForWrite(bits + (KeyOf(rgba + 4 * std::size_t{i + kPrefetchAhead}) >> 6));
        }
        const uint32_t key = KeyOf(rgba + 4 * std::size_t{i});
        bits[key >> 6] |= uint64_t{1} << (key & 63);
    }
}

void ColorSet::InsertIntoTable(uint32_t key) {
    last_ = key;
    uint32_t slot = SlotOf(key);
    while (slots_[slot] != kEmpty) {
        if (slots_[slot] == key) return;
        slot = (slot + 1) & (capacity_ - 1);
    }
    // A table that could not grow takes no more: it keeps empty slots, so every probe ends.
    if (!exact_) return;
    slots_[slot] = key;
    ++count_;
    if (count_ * 2 > capacity_) Outgrown();
}

void ColorSet::Outgrown() {
    if (count_ > kMostGrownColors ? !SwitchToBits() : !Grow()) exact_ = false;
}

bool ColorSet::Grow() {
    uint32_t* const old = slots_;
    const uint32_t oldCapacity = capacity_;
    uint32_t* slots = static_cast<uint32_t*>(std::malloc(2 * oldCapacity * sizeof(uint32_t)));
    if (slots == nullptr) return false;
    UseSlots(slots, 2 * oldCapacity);
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (old[i] == kEmpty) continue;
        uint32_t slot = SlotOf(old[i]);
        while (slots_[slot] != kEmpty) slot = (slot + 1) & (capacity_ - 1);
        slots_[slot] = old[i];
    }
    if (old != inline_) std::free(old);
    return true;
}

bool ColorSet::SwitchToBits() {
    uint64_t* bits = static_cast<uint64_t*>(AllocateZeroedBlock(kBitsetBytes));
    if (bits == nullptr) return false;
    for (uint32_t i = 0; i < capacity_; ++i) {
        if (slots_[i] != kEmpty) bits[slots_[i] >> 6] |= uint64_t{1} << (slots_[i] & 63);
    }
    if (slots_ != inline_) std::free(slots_);
    slots_ = nullptr;
    capacity_ = 0;
    bits_ = bits;
    return true;
}

}  // namespace qbs

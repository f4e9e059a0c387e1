#include "decode/ColorSet.h"

#include <bitset>
#include <cstdlib>
#include <cstring>

namespace qbs {

namespace {

uint32_t RgbAt(const uint8_t* rgba, uint32_t i) {
    const uint8_t* pixel = rgba + 4 * std::size_t{i};
    return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
}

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

uint32_t SlotOf(uint32_t rgb, uint32_t capacity) {
    // Fibonacci hashing spreads neighbouring colors (gradients) over the table.
    return static_cast<uint32_t>((rgb * 2654435769u) >> 8) & (capacity - 1);
}

}  // namespace

ColorSet::~ColorSet() {
    std::free(bits_);
    if (slots_ != inline_) std::free(slots_);
}

uint64_t ColorSet::Count() const {
    if (bits_ == nullptr) return count_;
    uint64_t count = 0;
    for (uint32_t i = 0; i < (uint32_t{1} << 24) / 64; ++i) {
        count += std::bitset<64>(bits_[i]).count();
    }
    return count;
}

void ColorSet::InsertPixels(const uint8_t* rgba, uint32_t count) {
    uint32_t i = 0;
    for (; i < count && bits_ == nullptr; ++i) Insert(RgbAt(rgba, i));
    // Runs of one color (flat areas, drawings) touch the bitset once. A pixel is compared with
    // the previous one as its 4 bytes whole: the same bytes are the same color, and a pixel that
    // differs in its alpha alone only sets a bit already set.
    uint64_t* bits = bits_;
    uint32_t last = 0;
    if (i < count) {
        std::memcpy(&last, rgba + 4 * std::size_t{i}, 4);
        last = ~last;  // unlike the first pixel
    }
    for (; i < count; ++i) {
        uint32_t word;
        std::memcpy(&word, rgba + 4 * std::size_t{i}, 4);
        if (word == last) continue;
        if (i + kPrefetchAhead < count) {
            PrefetchForWrite(bits + (RgbAt(rgba, i + kPrefetchAhead) >> 6));
        }
        const uint32_t rgb = RgbAt(rgba, i);
        bits[rgb >> 6] |= uint64_t{1} << (rgb & 63);
        last = word;
    }
}

void ColorSet::InsertIntoTable(uint32_t rgb) {
    // A table that could not grow is more than half full: probing it on would soon never end.
    if (!exact_) return;
    last_ = rgb;
    if (slots_ == nullptr) {
        slots_ = inline_;
        capacity_ = kInlineSlots;
        for (uint32_t& slot : inline_) slot = kEmpty;
    }
    uint32_t slot = SlotOf(rgb, capacity_);
    while (slots_[slot] != kEmpty) {
        if (slots_[slot] == rgb) return;
        slot = (slot + 1) & (capacity_ - 1);
    }
    slots_[slot] = rgb;
    ++count_;
    if (count_ * 2 <= capacity_) return;
    if (count_ > kMaxTableColors ? !SwitchToBits() : !Grow()) exact_ = false;
}

bool ColorSet::Grow() {
    const uint32_t capacity = capacity_ * 2;
    uint32_t* slots = static_cast<uint32_t*>(std::malloc(capacity * sizeof(uint32_t)));
    if (slots == nullptr) return false;
    for (uint32_t i = 0; i < capacity; ++i) slots[i] = kEmpty;
    for (uint32_t i = 0; i < capacity_; ++i) {
        if (slots_[i] == kEmpty) continue;
        uint32_t slot = SlotOf(slots_[i], capacity);
        while (slots[slot] != kEmpty) slot = (slot + 1) & (capacity - 1);
        slots[slot] = slots_[i];
    }
    if (slots_ != inline_) std::free(slots_);
    slots_ = slots;
    capacity_ = capacity;
    return true;
}

bool ColorSet::SwitchToBits() {
    // calloc hands out zeroed pages as they are touched: the bitset costs what the colors touch.
    uint64_t* bits = static_cast<uint64_t*>(std::calloc((uint32_t{1} << 24) / 64, sizeof(uint64_t)));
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

// An exact set of 24-bit colors, keyed by the R, G and B bytes of RGBA pixels. A picture of at most
// 65,536 colors (its pixels, or its palette) gets an open-addressing table sized for all of them up
// front, so that it neither grows nor touches a bitset. A larger one starts with a small table that
// grows, and past 16,384 colors becomes a 2 MiB bitset, cheaper per pixel than probing.
#ifndef QBS_COLOR_SET_H
#define QBS_COLOR_SET_H

#include <cstdint>
#include <cstring>

namespace qbs {

class ColorSet {
public:
    // mostColors: how many colors the picture can have at most; more may be inserted, at a cost.
    explicit ColorSet(uint64_t mostColors);
    ~ColorSet();
    ColorSet(const ColorSet&) = delete;
    ColorSet& operator=(const ColorSet&) = delete;

    // The key of an RGBA pixel: its first three bytes as the low 24 bits of its 32-bit word, one
    // load and a mask (any one-to-one key counts the same).
    static uint32_t KeyOf(const uint8_t* rgba) {
        uint32_t word;
        std::memcpy(&word, rgba, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return word >> 8;
#else
        return word & 0xFFFFFFu;
#endif
    }

    // In the bitset a color only sets its bit: no count to carry from one pixel to the next, so
    // the processor can have several of the scattered accesses under way at once.
    void Insert(uint32_t key) {
        if (bits_ != nullptr) {
            bits_[key >> 6] |= uint64_t{1} << (key & 63);
        } else if (key != last_) {
            InsertIntoTable(key);
        }
    }
    // The colors of count RGBA pixels.
    void InsertPixels(const uint8_t* rgba, uint32_t count);
    uint64_t Count() const;
    // Adds another set's colors (a band's, decoded beside this one's).
    void Merge(const ColorSet& other);
    // False once a larger table or the bitset could not be had; the count is then not exact.
    bool Exact() const { return exact_; }

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // no 24-bit key
    static constexpr uint32_t kInlineSlots = 64;

    void UseSlots(uint32_t* slots, uint32_t capacity);
    uint32_t SlotOf(uint32_t key) const { return (key * 0x9E3779B1u) >> shift_; }
    void InsertIntoTable(uint32_t key);
    void Outgrown();
    bool Grow();
    bool SwitchToBits();

    uint64_t* bits_ = nullptr;
    uint32_t* slots_ = nullptr;  // inline_ or a heap table
    uint32_t capacity_ = 0;      // a power of two, kept at most half full
    uint32_t shift_ = 0;         // 32 less the bits of a slot
    uint32_t last_ = kEmpty;     // the last key inserted: neighbouring pixels often repeat it
    uint64_t count_ = 0;         // of the table; the bitset counts its bits when asked
    bool exact_ = true;
    uint32_t inline_[kInlineSlots];
};

}  // namespace qbs

#endif

// An exact set of 24-bit RGB values. Most bitmaps hold a few colors and are small, so the set
// starts as a small open-addressing table inside the object and grows; only past 16,384
// colors does it become a 2 MiB bitset, which is then cheaper per pixel than probing.
#ifndef QBS_COLOR_SET_H
#define QBS_COLOR_SET_H

#include <cstdint>

namespace qbs {

class ColorSet {
public:
    ColorSet() = default;
    ~ColorSet();
    ColorSet(const ColorSet&) = delete;
    ColorSet& operator=(const ColorSet&) = delete;

    // In the bitset a color only sets its bit: no count to carry from one pixel to the next, so
    // the processor can have several of the scattered accesses under way at once.
    void Insert(uint32_t rgb) {
        if (bits_ != nullptr) {
            bits_[rgb >> 6] |= uint64_t{1} << (rgb & 63);
        } else if (rgb != last_) {
            InsertIntoTable(rgb);
        }
    }
    // The RGB of count RGBA pixels.
    void InsertPixels(const uint8_t* rgba, uint32_t count);
    uint64_t Count() const;
    // False once a larger table or the bitset could not be had; the count is then not exact.
    bool Exact() const { return exact_; }

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // no 24-bit value
    static constexpr uint32_t kInlineSlots = 64;
    static constexpr uint32_t kMaxTableColors = 16384;  // a table of 128 KiB at most

    void InsertIntoTable(uint32_t rgb);
    bool Grow();
    bool SwitchToBits();

    uint64_t* bits_ = nullptr;
    uint32_t* slots_ = nullptr;  // inline_ or a heap table
    uint32_t capacity_ = 0;      // a power of two, kept at most half full
    uint32_t last_ = kEmpty;     // the last value inserted: neighbouring pixels often repeat it
    uint64_t count_ = 0;  // of the table; the bitset counts its bits when asked
    bool exact_ = true;
    uint32_t inline_[kInlineSlots];
};

}  // namespace qbs

#endif

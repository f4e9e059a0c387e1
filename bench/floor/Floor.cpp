/*
 * Chooses which build of the pixel code handles a bitmap. Each level is a namespace with the same
 * two entry points, and RunFloor takes the namespace from the level and the entry from the layout.
 * It does not ask the processor again, so the level should be one that LevelsHere returned.
 */
#include "floor/Floor.h"

namespace qbs_floor {

// The namespace names must equal the QBS_FLOOR_LEVEL of each build, or the calls do not link.
#define QBS_FLOOR_ENTRIES(level)                        \
    namespace level {                                   \
    FloorFacts RunUncompressed(const FloorCase& c);     \
    FloorFacts RunRle(const FloorCase& c);              \
    }
QBS_FLOOR_ENTRIES(portable)
#if defined(QBS_FLOOR_X86_64)
QBS_FLOOR_ENTRIES(ssse3)
QBS_FLOOR_ENTRIES(avx2)
#endif
#undef QBS_FLOOR_ENTRIES

namespace {

bool IsRle(Layout layout) {
    return layout == Layout::kRle8 || layout == Layout::kRle4 || layout == Layout::kRle24;
}

}  // namespace

const char* LevelName(Level level) {
    switch (level) {
        case Level::kPortable: return "portable";
        case Level::kSsse3: return "ssse3";
        case Level::kAvx2: return "avx2";
    }
    return "?";
}

std::vector<Level> LevelsHere() {
    std::vector<Level> levels{Level::kPortable};
#if defined(QBS_FLOOR_X86_64)
    if (__builtin_cpu_supports("ssse3")) levels.push_back(Level::kSsse3);
    // The AVX2 build also counts bits with POPCNT, which every processor with AVX2 has.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) levels.push_back(Level::kAvx2);
#endif
    return levels;
}

// The list starts with portable and grows from narrow to wide, so it is never empty and its last
// entry is the widest.
Level WidestLevel() { return LevelsHere().back(); }

FloorFacts RunFloor(const FloorCase& c, Level level) {
    const bool rle = IsRle(c.layout);
    switch (level) {
#if defined(QBS_FLOOR_X86_64)
        case Level::kAvx2: return rle ? avx2::RunRle(c) : avx2::RunUncompressed(c);
        case Level::kSsse3: return rle ? ssse3::RunRle(c) : ssse3::RunUncompressed(c);
#endif
        // Off x86-64 this is the only case left, so any level runs the portable code.
        default: return rle ? portable::RunRle(c) : portable::RunUncompressed(c);
    }
}

}  // namespace qbs_floor

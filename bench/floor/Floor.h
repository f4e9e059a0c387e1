// The fused floors: for each way a bitmap stores its pixels, the decoder's necessary work done in
// one pass by code of their own, as tight as the instruction sets the decoder may use allow: read
// the file in blocks, turn each pixel into RGBA, sum R, G, B and A over the set pixels, count the
// distinct colors exactly and hash the RGBA picture with XXH3-128, bottom row first. They are the
// measure the decoder is timed against, and are kept as they are once written.
#ifndef QBS_BENCH_FLOOR_FLOOR_H
#define QBS_BENCH_FLOOR_FLOOR_H

#include <vector>

#include "floor/FloorCase.h"

namespace qbs_floor {

// The instruction sets a floor's pixel code is built for; the hash always takes the widest the
// processor has (FloorHash).
enum class Level { kPortable, kSsse3, kAvx2 };

const char* LevelName(Level level);
// The levels this processor runs, narrowest first.
std::vector<Level> LevelsHere();
// The widest of them: what the benchmark times.
Level WidestLevel();

FloorFacts RunFloor(const FloorCase& c, Level level);

}  // namespace qbs_floor

#endif

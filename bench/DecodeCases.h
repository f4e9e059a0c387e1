// The decoder benchmark's bitmaps, one per way of storing pixels, written into a folder in memory
// (/dev/shm where there is one), each described once for both the decoder and its floor.
#ifndef QBS_BENCH_DECODE_CASES_H
#define QBS_BENCH_DECODE_CASES_H

#include <cstdint>
#include <string>
#include <vector>

#include "decode/PixelDecoder.h"
#include "floor/FloorCase.h"

namespace qbs_bench {

struct DecodeCase {
    std::string name;
    std::string path;
    qbs::PixelFormat format;      // what the decoder is given
    qbs_floor::FloorCase floor;   // the same facts, as the floor takes them; floor.path is path
    bool hasFloor;
};

// The bitmaps (those whose name contains the filter; all for an empty one), written into a fresh
// folder when made and taken away with it by Remove or the destructor.
class DecodeCases {
public:
    explicit DecodeCases(const std::string& filter);
    ~DecodeCases();
    DecodeCases(const DecodeCases&) = delete;
    DecodeCases& operator=(const DecodeCases&) = delete;

    // The timed cases, and for each a small bitmap of an awkward shape stored the same way, whose
    // floor is checked but not timed.
    const std::vector<DecodeCase>& cases() const { return cases_; }
    const std::vector<DecodeCase>& shapes() const { return shapes_; }
    void Remove();

private:
    std::string folder_;
    std::vector<DecodeCase> cases_;
    std::vector<DecodeCase> shapes_;
};

}  // namespace qbs_bench

#endif

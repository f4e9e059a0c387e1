// XXH3-128 fed in pieces, through the widest update the processor has: AVX-512 or AVX2 where it
// reports them on x86-64, the build's baseline (SSE2, NEON) elsewhere. Every update keeps the same
// state, so the hash is the same whichever runs.
#ifndef QBS_BENCH_FLOOR_HASH_H
#define QBS_BENCH_FLOOR_HASH_H

#include <cstddef>
#include <cstdint>

namespace qbs_floor {

class FloorHash {
public:
    FloorHash();
    void Add(const void* bytes, std::size_t length) { update_(state_, bytes, length); }
    void Digest(uint64_t* high, uint64_t* low);

    // The update the constructor picks: "avx512", "avx2" or "baseline".
    static const char* Chosen();

private:
    // XXH3's own state; only FloorHash.cpp sees its type.
    alignas(64) unsigned char state_[640];
    void (*update_)(void* state, const void* bytes, std::size_t length);
};

}  // namespace qbs_floor

#endif

// XXH3-128 over the decoded picture's RGBA bytes, fed in pieces.
#ifndef QBS_RGBA_HASH_H
#define QBS_RGBA_HASH_H

#include <cstddef>
#include <cstdint>

namespace qbs {

struct Kernels;

class RgbaHash {
public:
    RgbaHash();
    void Add(const void* bytes, std::size_t length);
    void Digest(uint64_t* high, uint64_t* low);

private:
    // The hash state is XXH3's own; it lives here, without a heap block, and only RgbaHash.cpp
    // sees its type, so that the rest of the core never includes the hash's header.
    alignas(64) unsigned char state_[640];
    // The update and digest of the active SIMD level: all levels keep the same state.
    const Kernels* kernels_;
};

}  // namespace qbs

#endif

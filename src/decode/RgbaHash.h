// XXH3-128 over the decoded picture's RGBA bytes, fed in pieces.
#ifndef QBS_RGBA_HASH_H
#define QBS_RGBA_HASH_H

#include <cstddef>
#include <cstdint>

namespace qbs {

class RgbaHash {
public:
    RgbaHash();
    void Add(const void* bytes, std::size_t length);
    void Digest(uint64_t* high, uint64_t* low);

private:
    // The hash state is XXH3's own; it lives here, without a heap block, and only RgbaHash.cpp
    // sees its type, so that the rest of the core never includes the hash's header.
    alignas(64) unsigned char state_[640];
    // Both builds of the update keep the same state and give the same hash. Read only where the
    // AVX2 build is (x86-64), but there on every build, so that the class is one everywhere.
    [[maybe_unused]] bool avx2_ = false;
};

}  // namespace qbs

#endif

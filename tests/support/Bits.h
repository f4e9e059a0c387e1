// Doubles compared bit for bit: the report prints their last digits, so equal is not close enough.
#ifndef QBS_TEST_SUPPORT_BITS_H
#define QBS_TEST_SUPPORT_BITS_H

#include <cstdint>
#include <cstring>

namespace qbs_test {

inline uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace qbs_test

#endif

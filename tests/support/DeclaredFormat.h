// The pixel format a bitmap's header declares, read simply from its first bytes, for the fuzz
// target and the decoder's corpus dump: every header version's size, depth, compression, masks
// and palette as a decoder takes them. The analysis has a mapping of its own; this one exists so
// that the decoder can be driven on any file without it.
#ifndef QBS_TEST_SUPPORT_DECLARED_FORMAT_H
#define QBS_TEST_SUPPORT_DECLARED_FORMAT_H

#include <cstddef>
#include <cstdint>

#include "decode/PixelDecoder.h"

namespace qbs_test {

// bytes holds the file's first count bytes (at most the whole file), fileLength its length.
// False when they hold no file header and info header size.
bool DeclaredFormat(const uint8_t* bytes, std::size_t count, uint64_t fileLength,
                    qbs::PixelFormat* format);

}  // namespace qbs_test

#endif

// Reading back what a test had written into a stream.
#ifndef QBS_TEST_SUPPORT_STREAMS_H
#define QBS_TEST_SUPPORT_STREAMS_H

#include <cstdio>
#include <string>

namespace qbs_test {

// Everything the stream holds, from its first byte; the stream is left at its end.
std::string ReadWholeStream(std::FILE* stream);

}  // namespace qbs_test

#endif

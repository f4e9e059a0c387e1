/*
 * Rewinds a stream and gathers its bytes in chunks until fread returns none.
 */
#include "Streams.h"

namespace qbs_test {

std::string ReadWholeStream(std::FILE* stream) {
    std::string text;
    std::rewind(stream);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
    return text;
}

}  // namespace qbs_test

#include "analysis/ReaderSource.h"

namespace qbs {

std::size_t ReaderSource::Read(void* buffer, std::size_t size) {
    if (failed_) return 0;
    const ptrdiff_t got = reader_.read(reader_.context, buffer, size);
    // More than was asked for is an error of the stream too: those bytes were never the buffer's.
    if (got < 0 || static_cast<std::size_t>(got) > size) {
        failed_ = true;
        return 0;
    }
    return static_cast<std::size_t>(got);
}

void ReaderSource::Seek(uint64_t offset) {
    // A stream without seek is read on from where it stands, as a pipe is.
    if (failed_ || reader_.seek == nullptr) return;
    if (reader_.seek(reader_.context, offset) != 0) failed_ = true;
}

bool ReaderSource::Length(uint64_t* length) {
    if (failed_ || reader_.seek == nullptr || reader_.length == nullptr) return false;
    return reader_.length(reader_.context, length) == 0;
}

}  // namespace qbs

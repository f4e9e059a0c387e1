// A caller's stream (qbs_reader) as a source of the bitmap stream.
#ifndef QBS_ANALYSIS_READER_SOURCE_H
#define QBS_ANALYSIS_READER_SOURCE_H

#include "QuorlinBMPStatsAnalysis.h"
#include "bitmap/ByteSource.h"

namespace qbs {

class ReaderSource final : public ByteSource {
public:
    explicit ReaderSource(const qbs_reader& reader) : reader_(reader) {}
    std::size_t Read(void* buffer, std::size_t size) override;
    void Seek(uint64_t offset) override;
    bool Length(uint64_t* length) override;

    // A read or a seek told of an error; the stream has not been called since.
    bool failed() const { return failed_; }

private:
    qbs_reader reader_;
    bool failed_ = false;
};

}  // namespace qbs

#endif

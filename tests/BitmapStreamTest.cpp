// The bitmap stream on a pipe and on a source without a length: read forward once, its first
// bytes kept so that the reads after the report's can go back into them, offsets ahead reached by
// reading on, and what has gone by past the kept head refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ForwardBytes.h"
#include "bitmap/BitmapFile.h"

namespace {

uint8_t ByteAt(uint64_t offset) { return static_cast<uint8_t>(offset * 7 % 251); }

struct Step {
    enum Kind { kRead, kMoveTo, kMoveToRefused, kSeekFromStart } kind;
    uint64_t offset;  // of kMoveTo, kMoveToRefused and kSeekFromStart
    uint32_t count;   // of kRead
    uint64_t from;    // of kRead: the offset its bytes must come from
    uint32_t got;     // of kRead: how many
};

constexpr uint64_t kLength = 200000;

std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> bytes(kLength);
    for (uint64_t i = 0; i < kLength; ++i) bytes[i] = ByteAt(i);
    return bytes;
}

void ReadForwardWithTheHeadKept(qbs::BitmapStream& stream) {
    const uint64_t head = qbs::kKeptHeadBytes;
    const Step steps[] = {
        {Step::kRead, 0, 100, 0, 100},
        {Step::kMoveTo, 10, 0, 0, 0},
        {Step::kRead, 0, 20, 10, 20},
        // The report's seek on a pipe reads on from where the stream stands.
        {Step::kSeekFromStart, 0, 0, 0, 0},
        {Step::kRead, 0, 10, 30, 10},
        {Step::kMoveTo, 1000, 0, 0, 0},
        {Step::kRead, 0, 10, 1000, 10},
        // Back into the head, and a read that goes on from it into the bytes not yet read.
        {Step::kMoveTo, 5, 0, 0, 0},
        {Step::kRead, 0, 2000, 5, 2000},
        {Step::kMoveTo, head + 100, 0, 0, 0},
        {Step::kRead, 0, 10, head + 100, 10},
        // Past the head the bytes that went by are gone: nothing moves.
        {Step::kMoveToRefused, 100, 0, 0, 0},
        {Step::kRead, 0, 10, head + 110, 10},
        {Step::kMoveTo, kLength - 5, 0, 0, 0},
        {Step::kRead, 0, 10, kLength - 5, 5},
        {Step::kMoveTo, kLength + 10, 0, 0, 0},
        {Step::kRead, 0, 10, 0, 0},
    };
    ASSERT_TRUE(stream.ForwardOnly());
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.kind) {
            case Step::kMoveTo: EXPECT_TRUE(stream.MoveTo(step.offset)); break;
            case Step::kMoveToRefused: EXPECT_FALSE(stream.MoveTo(step.offset)); break;
            case Step::kSeekFromStart:
                stream.SeekFromStart(static_cast<uint32_t>(step.offset));
                break;
            case Step::kRead: {
                std::vector<uint8_t> got(step.count);
                ASSERT_EQ(stream.Read(got.data(), 1, got.size()), step.got);
                for (uint32_t i = 0; i < step.got; ++i) {
                    ASSERT_EQ(got[i], ByteAt(step.from + i)) << "byte " << i;
                }
                break;
            }
        }
    }
    // Every byte was taken once, the kept ones too.
    EXPECT_EQ(stream.BytesRead(), kLength);
}

TEST(BitmapStream, ASourceWithoutALengthIsReadForwardWithItsHeadKept) {
    qbs_test::ForwardSource source(Bytes());
    qbs::BitmapStream stream;
    stream.OpenSource(source);
    ReadForwardWithTheHeadKept(stream);
}

#if defined(QBS_TEST_PIPES)
TEST(BitmapStream, APipeIsReadForwardWithItsHeadKept) {
    qbs_test::BytePipe pipe(Bytes());
    qbs::BitmapStream stream;
    ASSERT_TRUE(stream.Open(pipe.path().c_str()));
    ReadForwardWithTheHeadKept(stream);
}
#endif

}  // namespace

// The bitmap stream on a pipe and on a source without a length: read forward once, its first
// bytes kept so that the reads after the report's can go back into them, offsets ahead reached by
// reading on, and what has gone by past the kept head refused; and on a file, whose first bytes
// are read once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ForwardBytes.h"
#include "TestSupport.h"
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

// A file read by position: its first bytes are taken once, with the first read from its start,
// and read again from memory; a read that goes on past them reads on in the file, and a file
// shorter than them ends where they end.
TEST(BitmapStream, AFilesFirstBytesAreReadOnce) {
    qbs_test::TempDir folder;
    const std::vector<uint8_t> whole = Bytes();
    const std::string longPath = folder.File("long.bmp"), shortPath = folder.File("short.bmp");
    qbs_test::WriteFile(longPath, whole);
    qbs_test::WriteFile(shortPath, std::vector<uint8_t>(whole.begin(), whole.begin() + 100));
    const struct {
        const std::string* path;
        uint64_t offset;
        uint32_t count;
        uint32_t got;
        uint64_t bytesRead;  // taken from the file so far
    } reads[] = {
        // The report's headers, the header as declared, the masks after it and a palette.
        {&longPath, 0, 54, 54, qbs::kFrontBytes},
        {&longPath, 14, 124, 124, qbs::kFrontBytes},
        {&longPath, 54, 16, 16, qbs::kFrontBytes},
        {&longPath, 54, 1024, 1024, qbs::kFrontBytes},
        // Pixel data that starts among them and goes on.
        {&longPath, 1000, 3000, 3000, qbs::kFrontBytes + 3000 - (qbs::kFrontBytes - 1000)},
        {&longPath, 150000, 100, 100, qbs::kFrontBytes + 1952 + 100},
        {&shortPath, 0, 54, 54, 100},
        {&shortPath, 90, 50, 10, 100},
        {&shortPath, 200, 10, 0, 100},
    };
    qbs::BitmapStream stream;
    const std::string* opened = nullptr;
    for (const auto& read : reads) {
        SCOPED_TRACE(*read.path + " at " + std::to_string(read.offset));
        int error = 0;
        if (opened != read.path) ASSERT_TRUE(stream.OpenRegularFile(read.path->c_str(), &error));
        opened = read.path;
        ASSERT_TRUE(stream.MoveTo(read.offset));
        std::vector<uint8_t> got(read.count);
        ASSERT_EQ(stream.Read(got.data(), 1, got.size()), read.got);
        for (uint32_t i = 0; i < read.got; ++i) ASSERT_EQ(got[i], ByteAt(read.offset + i)) << i;
#if !defined(_WIN32)
        // Windows reads through the C runtime's stream, which keeps a buffer of its own.
        EXPECT_EQ(stream.BytesRead(), read.bytesRead);
#endif
    }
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

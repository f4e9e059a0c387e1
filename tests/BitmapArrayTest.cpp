// The walk of an OS/2 bitmap array's chain of headers: where it goes, and where it stops on a
// chain that a crafted file bends back, sends out of the file or makes endless.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TestSupport.h"
#include "bitmap/BitmapArray.h"

namespace {

// A file of the given length with an array header at each of the offsets, each naming the next.
std::vector<uint8_t> Chain(const std::vector<uint32_t>& offsets, std::size_t length,
                           const std::vector<uint32_t>& next = {}) {
    std::vector<uint8_t> bytes(length);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const uint32_t at = offsets[i];
        const uint32_t following = i < next.size() ? next[i]
                                   : i + 1 < offsets.size() ? offsets[i + 1] : 0;
        const uint8_t header[14] = {'B', 'A', 92, 0, 0, 0,
                                    uint8_t(following), uint8_t(following >> 8),
                                    uint8_t(following >> 16), uint8_t(following >> 24),
                                    0x20, 0x03, 0x58, 0x02};
        for (std::size_t j = 0; j < 14 && at + j < length; ++j) bytes[at + j] = header[j];
    }
    return bytes;
}

std::vector<uint64_t> Walk(const std::vector<uint8_t>& bytes) {
    qbs_test::TempDir dir;
    const std::string path = dir.File("array.bmp");
    qbs_test::WriteFile(path, bytes);
    qbs::BitmapStream bitmap;
    EXPECT_TRUE(bitmap.Open(path.c_str()));
    uint64_t offsets[qbs::kMaxArrayEntries];
    const std::size_t count = qbs::FindArrayEntries(bitmap, bytes.size(), offsets);
    return std::vector<uint64_t>(offsets, offsets + count);
}

TEST(BitmapArray, ReadsItsHeader) {
    const std::vector<uint8_t> bytes = Chain({0, 500}, 600);
    const qbs::ArrayHeader header = qbs::DecodeArrayHeader(bytes.data());
    EXPECT_EQ(header.magic, qbs::kArrayMagic);
    EXPECT_EQ(header.size, 92u);
    EXPECT_EQ(header.next, 500u);
    EXPECT_EQ(header.displayWidth, 800u);
    EXPECT_EQ(header.displayHeight, 600u);
}

TEST(BitmapArray, FollowsTheChainForwardWithinTheFile) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<uint64_t> walked;
    } cases[] = {
        {"one", Chain({0}, 100), {0}},
        {"three", Chain({0, 100, 300}, 400), {0, 100, 300}},
        {"a next back to itself", Chain({0, 100}, 200, {100, 100}), {0, 100}},
        {"a next backwards", Chain({0, 100, 50}, 200, {100, 50}), {0, 100}},
        // The second header's 14 bytes would end one byte past the file.
        {"a next cut by the end", Chain({0, 87}, 100), {0}},
        {"a next whole at the end", Chain({0, 86}, 100), {0, 86}},
        {"a next past the end", Chain({0}, 100, {5000}), {0}},
        {"a next that is no array header", Chain({0}, 200, {100}), {0}},
    };
    for (const auto& c : cases) EXPECT_EQ(Walk(c.bytes), c.walked) << c.name;
}

TEST(BitmapArray, WalksAtMostItsBound) {
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < 40; ++i) offsets.push_back(100 * i);
    const std::vector<uint64_t> walked = Walk(Chain(offsets, 4000));
    ASSERT_EQ(walked.size(), qbs::kMaxArrayEntries);
    EXPECT_EQ(walked.back(), 100u * (qbs::kMaxArrayEntries - 1));
}

}  // namespace

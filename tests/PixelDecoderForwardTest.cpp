// The decoder on a stream that cannot seek (here a source that cannot tell its length; a pipe
// reads the same way), read forward once: the file's picture, hash and faults, top-down pictures
// held to be read again, and one too large to hold counted but not hashed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PixelDecoderSupport.h"

namespace {

using namespace qbs_test;
using qbs::DecodeStatus;
using qbs::PixelEncoding;

Bitmap Truecolor(int32_t width, int32_t height) {
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    const int32_t rows = height < 0 ? -height : height;
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            bitmap.AddPixel(static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                            static_cast<uint8_t>(x ^ y));
        }
        bitmap.pixels.resize(bitmap.pixels.size() + (4 - 3 * width % 4) % 4, 0);
    }
    return bitmap;
}

// RLE8 rows of a literal of 16, a run and a jump now and then; eob: an end of bitmap after them.
Bitmap Rle8(int32_t width, int32_t height, bool eob) {
    Bitmap bitmap;
    bitmap.bitsPerPixel = 8;
    bitmap.compression = 1;
    bitmap.width = width;
    bitmap.height = height;
    for (int i = 0; i < 256; ++i) {
        bitmap.AddPaletteEntry(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                               static_cast<uint8_t>(i * 3));
    }
    std::vector<uint8_t>& codes = bitmap.pixels;
    const int32_t rows = height < 0 ? -height : height;
    for (int32_t row = 0; row < rows; ++row) {
        codes.insert(codes.end(), {0, 16});
        for (int x = 0; x < 16; ++x) codes.push_back(static_cast<uint8_t>(row + x));
        if (row % 50 == 7) {
            codes.insert(codes.end(), {0, 2, 9, 1});  // right 9, up 1: the row ends unset
        } else {
            codes.insert(codes.end(),
                         {static_cast<uint8_t>(width - 16), static_cast<uint8_t>(row), 0, 0});
        }
    }
    if (eob) codes.insert(codes.end(), {0, 1});
    return bitmap;
}

// RLE8 rows of literals alone: a stream a little larger than its picture.
Bitmap Rle8Literals(int32_t width, int32_t height) {
    Bitmap bitmap = Rle8(width, 0, false);
    bitmap.height = height;
    const int32_t rows = height < 0 ? -height : height;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t x = 0; x < width;) {
            const int32_t count = width - x < 254 ? width - x : 254;
            bitmap.pixels.insert(bitmap.pixels.end(), {0, static_cast<uint8_t>(count)});
            for (int32_t i = 0; i < count; ++i) {
                bitmap.pixels.push_back(static_cast<uint8_t>(row ^ (x + i)));
            }
            if (count % 2 == 1) bitmap.pixels.push_back(0);
            x += count;
        }
        bitmap.pixels.insert(bitmap.pixels.end(), {0, 0});
    }
    bitmap.pixels.insert(bitmap.pixels.end(), {0, 1});
    return bitmap;
}

struct ForwardCase {
    const char* name;
    std::function<Bitmap()> bitmap;
    PixelEncoding encoding;
};

void PrintTo(const ForwardCase& c, std::ostream* out) { *out << c.name; }

class ForwardBitmaps : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(ForwardBitmaps, GiveTheFilesPictureHashAndFaults) {
    const Bitmap bitmap = GetParam().bitmap();
    const qbs::PixelFormat format = FormatOf(bitmap, GetParam().encoding);
    const Picture file = Decode(bitmap, format);
    const Picture forward = DecodeForward(bitmap, format);
    ExpectSameFacts(forward.facts, file.facts);
    EXPECT_TRUE(forward.inOrder);
    EXPECT_TRUE(forward.rgba == file.rgba);
}

Bitmap CutShort(Bitmap bitmap, std::size_t bytes) {
    bitmap.pixels.resize(bytes);
    return bitmap;
}

// Top-down pictures of more than the read block's quarter megabyte: the block grows to hold them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForwardBitmaps,
    ::testing::Values(
        ForwardCase{"24 bits", [] { return Truecolor(1000, 300); }, PixelEncoding::kUncompressed},
        ForwardCase{"24 bits top-down", [] { return Truecolor(1000, -300); },
                 PixelEncoding::kUncompressed},
        ForwardCase{"24 bits top-down, cut inside a row",
                 [] { return CutShort(Truecolor(1000, -300), 3000 * 200 + 1234); },
                 PixelEncoding::kUncompressed},
        ForwardCase{"RLE8", [] { return Rle8(300, 14000, true); }, PixelEncoding::kRle8},
        ForwardCase{"RLE8 top-down", [] { return Rle8(300, -14000, true); }, PixelEncoding::kRle8},
        ForwardCase{"RLE8 top-down, no end of bitmap", [] { return Rle8(300, -14000, false); },
                 PixelEncoding::kRle8}));

// Past 32 MiB of pixel data a top-down picture read forward is counted as the file is, and not
// hashed, with the reason; the sink gets none of it.
TEST(PixelDecoderForward, TopDownPastTheHoldIsCountedNotHashed) {
    const struct {
        const char* name;
        Bitmap bitmap;
        PixelEncoding encoding;
    } cases[] = {
        {"24 bits", Truecolor(4096, -2731), PixelEncoding::kUncompressed},
        {"RLE8", Rle8Literals(4000, -8400), PixelEncoding::kRle8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bitmap.pixels.size(), qbs::kMaxHeldPixelData);
        const qbs::PixelFormat format = FormatOf(c.bitmap, c.encoding);
        const qbs::DecodedFacts file = DecodeFacts(c.bitmap, format);
        const Picture forward = DecodeForward(c.bitmap, format);
        ASSERT_TRUE(file.hashed);
        EXPECT_EQ(forward.facts.status, DecodeStatus::kComplete);
        EXPECT_FALSE(forward.facts.hashed);
        ASSERT_NE(forward.facts.reason, nullptr);
        EXPECT_NE(std::strstr(forward.facts.reason, "32 MiB"), nullptr) << forward.facts.reason;
        EXPECT_EQ(forward.facts.pixelsSet, file.pixelsSet);
        EXPECT_EQ(forward.facts.pixelsUnset, file.pixelsUnset);
        EXPECT_EQ(forward.facts.distinctColors, file.distinctColors);
        EXPECT_EQ(forward.facts.averageGreen, file.averageGreen);
        EXPECT_TRUE(forward.rgba.empty());
    }
}

}  // namespace

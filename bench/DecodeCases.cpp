#include "DecodeCases.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "BitmapBuilder.h"

namespace qbs_bench {

namespace {

constexpr int32_t kWidth = 4000;
constexpr uint64_t kPixelBytes = 24000000;  // about 24 MB of pixel data in every large file

uint64_t noiseState = 0x9E3779B97F4A7C15u;

uint8_t Noise() {
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 7;
    noiseState ^= noiseState << 17;
    return static_cast<uint8_t>(noiseState >> 24);
}

uint64_t RowBytes(int32_t width, uint16_t bits) { return (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4; }

// How the pixels are stored, beyond the bitmap's own fields: the decoder's encoding and the
// masks a caller fills in for 16 and 32 bits (RGBA; those of BI_RGB where the header has none).
struct Storage {
    qbs::PixelEncoding encoding;
    uint32_t masks[4];
};

constexpr Storage kIndexed{qbs::PixelEncoding::kUncompressed, {0, 0, 0, 0}};
constexpr Storage k555{qbs::PixelEncoding::kUncompressed, {0x7C00, 0x03E0, 0x001F, 0}};
constexpr Storage k565{qbs::PixelEncoding::kBitFields, {0xF800, 0x07E0, 0x001F, 0}};
constexpr Storage kBgr{qbs::PixelEncoding::kUncompressed, {0, 0, 0, 0}};
constexpr Storage kXrgb{qbs::PixelEncoding::kUncompressed, {0xFF0000, 0xFF00, 0xFF, 0}};
constexpr Storage kArgb{qbs::PixelEncoding::kBitFields, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}};
constexpr Storage kRle8{qbs::PixelEncoding::kRle8, {0, 0, 0, 0}};
constexpr Storage kRle4{qbs::PixelEncoding::kRle4, {0, 0, 0, 0}};
constexpr Storage kRle24{qbs::PixelEncoding::kRle24, {0, 0, 0, 0}};

qbs_floor::Layout LayoutOf(const Storage& storage, uint16_t bits) {
    switch (storage.encoding) {
        case qbs::PixelEncoding::kRle8: return qbs_floor::Layout::kRle8;
        case qbs::PixelEncoding::kRle4: return qbs_floor::Layout::kRle4;
        case qbs::PixelEncoding::kRle24: return qbs_floor::Layout::kRle24;
        default: break;
    }
    return bits <= 8 ? qbs_floor::Layout::kIndexed
           : bits == 16 ? qbs_floor::Layout::kMasked16
           : bits == 24 ? qbs_floor::Layout::kBgr24
                        : qbs_floor::Layout::kMasked32;
}

// Writes the bitmap and describes it, to the decoder and to the floor, from the same fields. The
// headers are never parsed: both sides are told the format.
DecodeCase Describe(const std::string& folder, const std::string& name, const qbs_test::Bitmap& bitmap,
                    const Storage& storage) {
    DecodeCase c;
    c.name = name;
    c.path = folder + "/" + name + ".bmp";
    for (char& ch : c.path) {
        if (ch == ' ') ch = '-';
    }
    const std::vector<uint8_t> bytes = bitmap.Bytes();
    std::FILE* out = std::fopen(c.path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(c.path.c_str());
        std::exit(1);
    }
    const uint32_t entries = static_cast<uint32_t>(bitmap.palette.size() / 4);

    qbs::PixelFormat& format = c.format;
    format = qbs::PixelFormat{};
    format.width = bitmap.width;
    format.height = bitmap.height;
    format.bitsPerPixel = bitmap.bitsPerPixel;
    format.encoding = storage.encoding;
    format.redMask = storage.masks[0];
    format.greenMask = storage.masks[1];
    format.blueMask = storage.masks[2];
    format.alphaMask = storage.masks[3];
    format.paletteColors = entries;
    for (uint32_t i = 0; i < entries; ++i) {
        format.palette[i] = {bitmap.palette[4 * i + 2], bitmap.palette[4 * i + 1], bitmap.palette[4 * i]};
    }
    format.pixelDataOffset = static_cast<uint32_t>(54 + bitmap.palette.size());
    format.fileLength = bytes.size();

    qbs_floor::FloorCase& floor = c.floor;
    floor = qbs_floor::FloorCase{};
    floor.layout = LayoutOf(storage, bitmap.bitsPerPixel);
    floor.bits = bitmap.bitsPerPixel;
    floor.width = static_cast<uint32_t>(bitmap.width);
    floor.topDown = bitmap.height < 0;
    floor.height = static_cast<uint32_t>(floor.topDown ? -bitmap.height : bitmap.height);
    floor.redMask = format.redMask;
    floor.greenMask = format.greenMask;
    floor.blueMask = format.blueMask;
    floor.alphaMask = format.alphaMask;
    for (uint32_t i = 0; i < 256; ++i) {
        const qbs::PaletteColor color = i < entries ? format.palette[i] : qbs::PaletteColor{0, 0, 0};
        floor.palette[i] = uint32_t{color.red} | uint32_t{color.green} << 8 | uint32_t{color.blue} << 16 | 0xFF000000u;
    }
    floor.pixelDataOffset = format.pixelDataOffset;
    floor.fileLength = format.fileLength;
    // Top-down RLE is counted in one pass and hashed in a second: a floor for it would be another
    // design.
    c.hasFloor = !(floor.topDown && floor.layout >= qbs_floor::Layout::kRle8);
    return c;
}

qbs_test::Bitmap NoiseBitmap(uint16_t bits, int32_t width, int32_t height) {
    qbs_test::Bitmap bitmap;
    bitmap.bitsPerPixel = bits;
    bitmap.width = width;
    bitmap.height = height;
    if (bits <= 8) {
        for (uint32_t i = 0; i < (1u << bits); ++i) bitmap.AddPaletteEntry(Noise(), Noise(), Noise());
    }
    bitmap.pixels.resize(RowBytes(width, bits) * static_cast<uint64_t>(height < 0 ? -height : height));
    for (uint8_t& byte : bitmap.pixels) byte = Noise();
    return bitmap;
}

// About 24 MB of pixel data at any depth, noise: the worst case for the color set.
qbs_test::Bitmap Noise24MB(uint16_t bits, bool topDown = false) {
    const int32_t rows = static_cast<int32_t>(kPixelBytes / RowBytes(kWidth, bits));
    return NoiseBitmap(bits, kWidth, topDown ? -rows : rows);
}

// A smooth 24-bit picture, as a photograph's neighbouring pixels are: red across, green down,
// blue a little noise. Its colors are many but close, so the color set is touched in few places.
qbs_test::Bitmap Smooth24() {
    qbs_test::Bitmap bitmap;
    bitmap.width = kWidth;
    bitmap.height = 2000;
    bitmap.pixels.reserve(uint64_t{kWidth} * 2000 * 3);
    for (int32_t y = 0; y < 2000; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            bitmap.AddPixel(static_cast<uint8_t>(x * 256 / kWidth), static_cast<uint8_t>(y * 256 / 2000),
                            static_cast<uint8_t>(124 + Noise() % 8));
        }
    }
    return bitmap;
}

// About 24 MB of RLE codes of 8, 4 or 24 bits: runs of 1 to 16 pixels and literals of 3 to 18,
// each row ended by its code, the whole by an end of bitmap.
// An RLE bitmap of 8, 4 or 24 bits with no codes yet (24: OS/2's compression 4).
qbs_test::Bitmap RleStart(uint16_t bits, int32_t width) {
    qbs_test::Bitmap bitmap;
    bitmap.bitsPerPixel = bits;
    bitmap.compression = bits == 8 ? 1 : bits == 4 ? 2 : 4;
    bitmap.width = width;
    if (bits <= 8) {
        for (uint32_t i = 0; i < (1u << bits); ++i) bitmap.AddPaletteEntry(Noise(), Noise(), Noise());
    }
    return bitmap;
}

// RLE codes of noise, appended to a bitmap's pixels.
class RleCodes {
public:
    explicit RleCodes(qbs_test::Bitmap& bitmap) : bits_(bitmap.bitsPerPixel), codes_(bitmap.pixels) {}
    void Run(uint32_t n) {
        codes_.push_back(static_cast<uint8_t>(n));
        for (uint32_t i = 0; i < (bits_ == 24 ? 3u : 1u); ++i) codes_.push_back(Noise());
    }
    void Literal(uint32_t n) {
        codes_.push_back(0);
        codes_.push_back(static_cast<uint8_t>(n));
        const uint32_t bytes = bits_ == 24 ? 3 * n : bits_ == 4 ? (n + 1) / 2 : n;
        for (uint32_t i = 0; i < bytes; ++i) codes_.push_back(Noise());
        if (bytes % 2 == 1) codes_.push_back(0);
    }
    void Jump(uint8_t dx, uint8_t dy) { codes_.insert(codes_.end(), {0, 2, dx, dy}); }
    void EndOfLine() { codes_.insert(codes_.end(), {0, 0}); }
    void EndOfBitmap() { codes_.insert(codes_.end(), {0, 1}); }

private:
    uint16_t bits_;
    std::vector<uint8_t>& codes_;
};

qbs_test::Bitmap RleBitmap(uint16_t bits) {
    qbs_test::Bitmap bitmap = RleStart(bits, kWidth);
    RleCodes add(bitmap);
    int32_t rows = 0;
    while (bitmap.pixels.size() < kPixelBytes) {
        for (uint32_t x = 0; x < kWidth;) {
            const uint32_t left = kWidth - x;
            if (Noise() < 128) {
                const uint32_t n = std::min<uint32_t>(left, 1 + Noise() % 16);
                add.Run(n);
                x += n;
            } else if (left >= 3) {
                const uint32_t n = std::min<uint32_t>(left, 3 + Noise() % 16);
                add.Literal(n);
                x += n;
            }
        }
        add.EndOfLine();
        ++rows;
    }
    add.EndOfBitmap();
    bitmap.height = rows;
    bitmap.imageSize = static_cast<uint32_t>(bitmap.pixels.size());
    return bitmap;
}

// 37 pixels a row, 7 rows, in codes that jump within a row and over rows, run and copy past the
// row's end, end a row early and the bitmap before its last row, with literals of odd lengths.
qbs_test::Bitmap RleShapes(uint16_t bits) {
    qbs_test::Bitmap bitmap = RleStart(bits, 37);
    bitmap.height = 7;
    RleCodes add(bitmap);
    add.Run(5);
    add.Literal(7);
    add.Jump(3, 0);
    add.Run(30);
    add.EndOfLine();
    add.Literal(3);
    add.EndOfLine();
    add.Jump(4, 2);
    add.Run(10);
    add.Literal(20);
    add.Literal(9);
    add.EndOfLine();
    add.Run(1);
    add.Literal(36);
    add.EndOfBitmap();
    bitmap.imageSize = static_cast<uint32_t>(bitmap.pixels.size());
    return bitmap;
}

// The same codes read from the top row down.
qbs_test::Bitmap TopDown(qbs_test::Bitmap bitmap) {
    bitmap.height = -bitmap.height;
    return bitmap;
}

// A 100 x 100 24-bit bitmap, 30 KB: what each of thousands of small files costs a check.
qbs_test::Bitmap Small24() { return NoiseBitmap(24, 100, 100); }

}  // namespace

DecodeCases::DecodeCases(const std::string& filter) {
    folder_ = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folder_ += "/qbs-decode-bench-XXXXXX";
    if (mkdtemp(&folder_[0]) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    struct Maker {
        const char* name;
        Storage storage;
        uint16_t bits;
        bool topDown;
        std::function<qbs_test::Bitmap()> make;
    };
    const Maker makers[] = {
        {"1-bit", kIndexed, 1, false, [] { return Noise24MB(1); }},
        {"4-bit", kIndexed, 4, false, [] { return Noise24MB(4); }},
        {"8-bit", kIndexed, 8, false, [] { return Noise24MB(8); }},
        {"16-bit 565", k565, 16, false, [] { return Noise24MB(16); }},
        {"16-bit 555", k555, 16, false, [] { return Noise24MB(16); }},
        {"24-bit", kBgr, 24, false, [] { return Noise24MB(24); }},
        {"24-bit smooth", kBgr, 24, false, Smooth24},
        {"24-bit top-down", kBgr, 24, true, [] { return Noise24MB(24, true); }},
        {"32-bit BI_RGB", kXrgb, 32, false, [] { return Noise24MB(32); }},
        {"32-bit alpha bit fields", kArgb, 32, false, [] { return Noise24MB(32); }},
        {"RLE8", kRle8, 8, false, [] { return RleBitmap(8); }},
        {"RLE8 top-down", kRle8, 8, true, [] { return TopDown(RleBitmap(8)); }},
        {"RLE4", kRle4, 4, false, [] { return RleBitmap(4); }},
        {"RLE24", kRle24, 24, false, [] { return RleBitmap(24); }},
        {"24-bit 100 x 100", kBgr, 24, false, Small24},
    };
    for (const Maker& maker : makers) {
        if (std::string(maker.name).find(filter) == std::string::npos) continue;
        cases_.push_back(Describe(folder_, maker.name, maker.make(), maker.storage));
        // Its small shape: rows whose end is no vector's, padded, with bytes of 1 and 4 bits cut.
        const bool rle = maker.storage.encoding >= qbs::PixelEncoding::kRle8;
        qbs_test::Bitmap shape = rle ? RleShapes(maker.bits) : NoiseBitmap(maker.bits, 37, maker.topDown ? -3 : 3);
        if (rle && maker.topDown) shape = TopDown(shape);
        shapes_.push_back(Describe(folder_, std::string(maker.name) + " shape", shape, maker.storage));
    }
    // The paths are final only now that the vector no longer moves.
    for (DecodeCase& c : cases_) c.floor.path = c.path.c_str();
    for (DecodeCase& c : shapes_) c.floor.path = c.path.c_str();
}

DecodeCases::~DecodeCases() { Remove(); }

void DecodeCases::Remove() {
    for (const DecodeCase& c : cases_) std::remove(c.path.c_str());
    for (const DecodeCase& c : shapes_) std::remove(c.path.c_str());
    cases_.clear();
    shapes_.clear();
    if (!folder_.empty()) rmdir(folder_.c_str());
    folder_.clear();
}

}  // namespace qbs_bench

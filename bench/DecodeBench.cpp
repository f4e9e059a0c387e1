// Times DecodePixels on bitmaps of 20 MB and more, one per depth and encoding, and on one small
// bitmap, against reading the same file in the same 256 KiB blocks: the floor any decoder of the whole file stands on. The
// files are noise, the worst case for the color set; the page cache holds them after the first run.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BitmapBuilder.h"
#include "bitmap/BitmapFile.h"
#include "decode/PixelDecoder.h"

namespace {

struct File {
    std::string path;
    qbs::PixelFormat format;
};

uint64_t noiseState = 0x9E3779B97F4A7C15u;

uint8_t Noise() {
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 7;
    noiseState ^= noiseState << 17;
    return static_cast<uint8_t>(noiseState >> 24);
}

std::string Folder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/qbs-decode-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();
        return std::string(made);
    }();
    return folder;
}

File Write(const std::string& name, qbs_test::Bitmap bitmap, qbs::PixelEncoding encoding) {
    File file;
    file.path = Folder() + "/" + name + ".bmp";
    const std::vector<uint8_t> bytes = bitmap.Bytes();
    std::FILE* out = std::fopen(file.path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) std::abort();
    std::fclose(out);
    qbs::PixelFormat& format = file.format;
    format = qbs::PixelFormat{};
    format.width = bitmap.width;
    format.height = bitmap.height;
    format.bitsPerPixel = bitmap.bitsPerPixel;
    format.encoding = encoding;
    format.paletteColors = static_cast<uint32_t>(bitmap.palette.size() / 4);
    for (uint32_t i = 0; i < format.paletteColors; ++i) {
        format.palette[i] = {bitmap.palette[4 * i + 2], bitmap.palette[4 * i + 1], bitmap.palette[4 * i]};
    }
    format.pixelDataOffset = static_cast<uint32_t>(54 + bitmap.palette.size());
    format.fileLength = bytes.size();
    if (bitmap.bitsPerPixel == 16) {
        format.redMask = 0xF800;
        format.greenMask = 0x07E0;
        format.blueMask = 0x001F;
    } else if (bitmap.bitsPerPixel == 32) {
        format.redMask = 0xFF0000;
        format.greenMask = 0xFF00;
        format.blueMask = 0xFF;
        format.alphaMask = 0xFF000000u;
    }
    return file;
}

// About 24 MB of pixel data at any depth.
File Uncompressed(uint16_t bits, bool topDown = false) {
    qbs_test::Bitmap bitmap;
    bitmap.bitsPerPixel = bits;
    bitmap.width = 4000;
    const uint64_t rowBytes = (uint64_t{4000} * bits + 31) / 32 * 4;
    const int32_t rows = static_cast<int32_t>(24000000 / rowBytes);
    bitmap.height = topDown ? -rows : rows;
    if (bits <= 8) {
        for (uint32_t i = 0; i < (1u << bits); ++i) bitmap.AddPaletteEntry(Noise(), Noise(), Noise());
    }
    bitmap.pixels.resize(rowBytes * static_cast<uint64_t>(rows));
    for (uint8_t& byte : bitmap.pixels) byte = Noise();
    const auto encoding = bits == 16 || bits == 32 ? qbs::PixelEncoding::kBitFields
                                                   : qbs::PixelEncoding::kUncompressed;
    return Write("bits" + std::to_string(bits) + (topDown ? "-top-down" : ""), bitmap, encoding);
}

// A smooth 24-bit picture, as a photograph's neighbouring pixels are: red across, green down,
// blue a little noise. Its colors are many but close, so the color set is touched in few places.
File Smooth24() {
    qbs_test::Bitmap bitmap;
    bitmap.width = 4000;
    bitmap.height = 2000;
    bitmap.pixels.reserve(4000u * 2000u * 3u);
    for (int32_t y = 0; y < 2000; ++y) {
        for (int32_t x = 0; x < 4000; ++x) {
            bitmap.AddPixel(static_cast<uint8_t>(x * 256 / 4000), static_cast<uint8_t>(y * 256 / 2000),
                            static_cast<uint8_t>(124 + Noise() % 8));
        }
    }
    return Write("smooth24", bitmap, qbs::PixelEncoding::kUncompressed);
}

// A 100 x 100 24-bit bitmap, 30 KB: what each of thousands of small files costs a check.
File Small24() {
    qbs_test::Bitmap bitmap = qbs_test::SolidBitmap(100, 100, 24, 0, 0, 0);
    for (uint8_t& byte : bitmap.pixels) byte = Noise();
    return Write("small24", bitmap, qbs::PixelEncoding::kUncompressed);
}

// RLE8 of runs of 1 to 16 pixels and literals of 3 to 18, about 24 MB of codes; top-down, read
// twice: counted, then hashed.
File Rle8(bool topDown = false) {
    qbs_test::Bitmap bitmap;
    bitmap.bitsPerPixel = 8;
    bitmap.compression = 1;
    bitmap.width = 4000;
    for (uint32_t i = 0; i < 256; ++i) bitmap.AddPaletteEntry(Noise(), Noise(), Noise());
    std::vector<uint8_t>& codes = bitmap.pixels;
    int32_t rows = 0;
    while (codes.size() < 24000000) {
        for (uint32_t x = 0; x < 4000;) {
            const uint32_t left = 4000 - x;
            if (Noise() < 128) {
                const uint32_t n = std::min<uint32_t>(left, 1 + Noise() % 16);
                codes.push_back(static_cast<uint8_t>(n));
                codes.push_back(Noise());
                x += n;
            } else if (left >= 3) {
                const uint32_t n = std::min<uint32_t>(left, 3 + Noise() % 16);
                codes.push_back(0);
                codes.push_back(static_cast<uint8_t>(n));
                for (uint32_t i = 0; i < n; ++i) codes.push_back(Noise());
                if (n % 2 == 1) codes.push_back(0);
                x += n;
            }
        }
        codes.push_back(0);
        codes.push_back(0);
        ++rows;
    }
    codes.push_back(0);
    codes.push_back(1);
    bitmap.height = topDown ? -rows : rows;
    return Write(topDown ? "rle8-top-down" : "rle8", bitmap, qbs::PixelEncoding::kRle8);
}

void Decode(benchmark::State& state, const File& file, bool readOnly) {
    std::vector<uint8_t> block(256 * 1024);
    for (auto _ : state) {
        qbs::BitmapStream bitmap;
        if (!bitmap.Open(file.path.c_str())) std::abort();
        if (readOnly) {
            bitmap.SeekFromStart(file.format.pixelDataOffset);
            while (bitmap.Read(block.data(), 1, block.size()) > 0) {
            }
            benchmark::DoNotOptimize(block.data());
        } else {
            const qbs::DecodedFacts facts = qbs::DecodePixels(bitmap, file.format, nullptr);
            benchmark::DoNotOptimize(facts.hashLow);
            if (facts.status != qbs::DecodeStatus::kComplete) std::abort();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.format.fileLength));
}

void Register(const std::string& name, const File& file) {
    benchmark::RegisterBenchmark((name + "/read").c_str(), Decode, file, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/decode").c_str(), Decode, file, false)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Register("24-bit", Uncompressed(24));
    Register("24-bit smooth", Smooth24());
    Register("24-bit top-down", Uncompressed(24, true));
    Register("32-bit alpha masks", Uncompressed(32));
    Register("16-bit 565", Uncompressed(16));
    Register("8-bit", Uncompressed(8));
    Register("4-bit", Uncompressed(4));
    Register("1-bit", Uncompressed(1));
    Register("RLE8", Rle8());
    Register("RLE8 top-down", Rle8(true));
    Register("24-bit 100 x 100", Small24());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::system(("rm -rf " + Folder()).c_str());
    return 0;
}

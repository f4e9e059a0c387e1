// The info header as its size declares it: the version that the size names, its fields read with
// that version's layout, the masks of 16- and 32-bit data and where the palette lies. The text
// report reads the 40 bytes as stored instead (InfoHeader); this is the reading that a decoder
// which follows the header makes, and the one the anomalies and the data formats judge.
#ifndef QBS_DECLARED_HEADER_H
#define QBS_DECLARED_HEADER_H

#include <cstddef>
#include <cstdint>

#include "bitmap/BitmapHeaders.h"
#include "bitmap/IccProfile.h"

namespace qbs {

enum class HeaderVersion : uint8_t { kCore, kOs2, kInfo, kV2, kV3, kV4, kV5, kUnknown };

// "core", "os2", "info", "v2", "v3", "v4", "v5", "unknown".
const char* HeaderVersionName(HeaderVersion version);

// 12 core, 16 to 64 in steps of 4 os2 (but 40 info, 52 v2, 56 v3), 108 v4, 124 v5.
HeaderVersion VersionOfSize(uint32_t size);
bool IsKnownHeaderSize(uint32_t size);

// The most of an info header that any version reads, and the masks that may follow one.
constexpr std::size_t kLongestInfoHeader = 124;
constexpr std::size_t kFollowingMaskBytes = 16;

struct BitMasks {
    uint32_t red, green, blue, alpha;
};

enum class MaskSource : uint8_t {
    kNone,       // no 16- or 32-bit pixels with masks
    kDefault,    // uncompressed 16 or 32 bits: 5-5-5 or 8-8-8, no alpha
    kHeader,     // inside a v2 to v5 header
    kFollowing,  // the 12 or 16 bytes after a 40-byte (or unknown) header
};

// "default", "header", "following"; "" for kNone.
const char* MaskSourceName(MaskSource source);

struct CieXyz {
    int32_t x, y, z;  // 2.30 fixed point, as stored
};

// The values of 2.30 and 16.16 fixed point: a scale by a power of two, exact in a double.
inline double FromFixed2Dot30(int32_t value) { return static_cast<double>(value) * 0x1p-30; }
inline double FromFixed16Dot16(uint32_t value) { return static_cast<double>(value) * 0x1p-16; }

// The v4 color space types: 0, or four letters read as a little-endian 32-bit field.
constexpr uint32_t kCalibratedRgb = 0;
constexpr uint32_t kColorSpaceSrgb = 0x73524742;      // "sRGB"
constexpr uint32_t kColorSpaceWindows = 0x57696E20;   // "Win "
constexpr uint32_t kProfileLinked = 0x4C494E4B;       // "LINK": a file name
constexpr uint32_t kProfileEmbedded = 0x4D424544;     // "MBED": the profile itself

// "calibrated", "sRGB", "windows", "linked", "embedded" or "unknown".
const char* ColorSpaceName(uint32_t colorSpaceType);
// A v5 intent field (1, 2, 4 or 8) as the rendering intent it names.
RenderingIntent BitmapIntent(uint32_t intent);

struct DeclaredHeader {
    HeaderVersion version;
    uint32_t size;
    // A field that the version lacks is 0, and so is one past the end of the file.
    int32_t width;  // a core header's unsigned 16-bit width and height fit here unchanged
    int32_t height;
    uint16_t planes;
    uint16_t bitsPerPixel;
    uint32_t compression;
    uint32_t imageSize;
    int32_t xPixelsPerMeter;
    int32_t yPixelsPerMeter;
    uint32_t colorsUsed;
    uint32_t importantColors;

    MaskSource maskSource;
    BitMasks masks;  // all 0 for kNone
    uint32_t followingMaskBytes;  // 12 or 16 when the masks follow the header, else 0

    // v4 and v5.
    uint32_t colorSpaceType;
    CieXyz endpoints[3];  // red, green, blue
    uint32_t gammaRed, gammaGreen, gammaBlue;
    // v5: the profile's offset counts from the start of the info header.
    uint32_t intent;
    uint32_t profileOffset;
    uint32_t profileSize;

    // The palette, for 8 bits per pixel or fewer: it starts after the header and any masks, where
    // the headers end (from the start of the file). Exact, without a 32-bit wrap.
    uint64_t headersEnd;
    uint32_t paletteEntryBytes;  // 3 for core, else 4
    // colors_used entries (2^bits when 0; always 2^bits for core): what the header claims.
    uint64_t paletteDeclaredColors;
    // What a decoder takes: colors_used when it is 1 to 2^bits, else 2^bits, limited to the
    // entries that fit before the pixel data and, when the length is known, are in the file.
    uint32_t paletteColors;

    // Read from a stream that cannot seek (a pipe): only the 40 bytes that the report reads are
    // known, so masks outside them are unknown (kNone) and the v4 and v5 fields are not read.
    bool streamed;

    // Where the info header starts in the file: 14, or past the file header of a bitmap inside
    // an OS/2 array.
    uint64_t infoOffset;
};

// Whether this header's version knows no JPEG or PNG, and its 3 and 4 mean Huffman 1D and RLE24.
inline bool IsOs2(const DeclaredHeader& header) { return header.version == HeaderVersion::kOs2; }
inline bool IsCore(const DeclaredHeader& header) { return header.version == HeaderVersion::kCore; }

// Whether a v5 header read from a file says that a profile of its own follows it.
inline bool EmbedsProfile(const DeclaredHeader& header) {
    return header.version == HeaderVersion::kV5 && !header.streamed &&
           header.colorSpaceType == kProfileEmbedded && header.profileSize != 0;
}

// The picture's columns and rows as a decoder counts them: a negative width holds none, a negative
// height is as many rows top-down (-2^31 too, as an unsigned 32-bit negation gives it).
inline uint64_t PictureColumns(const DeclaredHeader& header) {
    return header.width < 0 ? 0u : static_cast<uint32_t>(header.width);
}
inline uint64_t PictureRows(const DeclaredHeader& header) {
    return header.height < 0 ? 0u - static_cast<uint32_t>(header.height)
                             : static_cast<uint32_t>(header.height);
}

// The bytes of the info header from offset 14, as many as were read of its size (at most
// kLongestInfoHeader), and the bytes that follow the whole header at 14 + size (at most
// kFollowingMaskBytes); fields past what was read are 0.
struct DeclaredHeaderBytes {
    const unsigned char* header;
    std::size_t headerCount;
    const unsigned char* following;
    std::size_t followingCount;
    bool streamed = false;  // see DeclaredHeader::streamed
    uint64_t infoOffset = kFileHeaderBytes;  // see DeclaredHeader::infoOffset
};

// The size field at the start of an info header's bytes; 0 when fewer than 4 were read.
uint32_t DeclaredSize(const unsigned char* header, std::size_t count);
// Whether the count bytes of an info header hold the whole of a header of a known size, as those of
// a bitmap of a few pixels with a header shorter than 40 bytes do when the file ends before 54.
bool HoldsWholeHeader(const unsigned char* header, std::size_t count);

// Reads the header by its size. length is the file's real length, or null when it is not known
// (a pipe): the palette is then limited by the pixel data offset alone.
DeclaredHeader DecodeDeclaredHeader(const DeclaredHeaderBytes& bytes, const FileHeader& file,
                                    const uint64_t* length);

}  // namespace qbs

#endif

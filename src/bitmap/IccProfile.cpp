/*
 * Reads the head of an ICC profile, finds its description tag and turns the text into UTF-8. The
 * work has two stages: ReadIccHead fills a fresh IccProfile and records where the description
 * lies, and ReadIccDescription then takes the bytes of that tag and picks a parser by the type in
 * its first four bytes. Both use a big-endian reader that gives 0 past its end, so Has is asked
 * wherever a missing byte must not pass for data.
 */
#include "bitmap/IccProfile.h"

namespace qbs {
namespace {

// Big-endian fields, as ICC stores them; a byte past what was read counts as 0.
class BigEndian {
public:
    BigEndian(const unsigned char* bytes, std::size_t count) : bytes_(bytes), count_(count) {}

    // Offsets are 64-bit: an offset and a length read from the bytes add up without a wrap.
    uint32_t U8(uint64_t offset) const { return offset < count_ ? bytes_[offset] : 0u; }
    uint32_t U16(uint64_t offset) const { return U8(offset) << 8 | U8(offset + 1); }
    uint32_t U32(uint64_t offset) const { return U16(offset) << 16 | U16(offset + 2); }
    bool Has(uint64_t offset, uint64_t size) const {
        // The size is compared with what remains after the offset, and the first test keeps that
        // subtraction from wrapping.
        return offset <= count_ && size <= count_ - offset;
    }
    IccSignature Signature(uint64_t offset) const {
        IccSignature signature;
        // Bytes past the end become NUL, which Trimmed drops again.
        for (std::size_t i = 0; i < 4; ++i) signature.bytes[i] = static_cast<char>(U8(offset + i));
        return signature;
    }

private:
    const unsigned char* bytes_;
    uint64_t count_;
};

// The first letter lands in the top byte, as U32 reads it, so a signature compares as one integer.
// The array of 5 holds four letters and the NUL.
constexpr uint32_t Tag(const char (&name)[5]) {
    return uint32_t{static_cast<unsigned char>(name[0])} << 24 |
           uint32_t{static_cast<unsigned char>(name[1])} << 16 |
           uint32_t{static_cast<unsigned char>(name[2])} << 8 | static_cast<unsigned char>(name[3]);
}

// Appends a code point as UTF-8 if the whole of it fits in what the text may hold.
bool AppendUtf8(IccProfile& profile, uint32_t codePoint) {
    char bytes[4];
    std::size_t size;
    if (codePoint < 0x80) {
        bytes[0] = static_cast<char>(codePoint);
        size = 1;
    } else if (codePoint < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | codePoint >> 6);
        bytes[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        size = 2;
    } else if (codePoint < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC.
        bytes[0] = static_cast<char>(0xE0 | codePoint >> 12);
        bytes[1] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        size = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | codePoint >> 18);
        bytes[1] = static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
        size = 4;
    }
    if (profile.descriptionLength + size > kIccDescriptionBytes) return false;
    for (std::size_t i = 0; i < size; ++i) {
        profile.description[profile.descriptionLength++] = bytes[i];
    }
    return true;
}

// textDescriptionType: "desc", 4 reserved bytes, the ASCII count (its NUL included), the text.
bool ReadAsciiDescription(const BigEndian& tag, IccProfile& profile) {
    // A missing count is a failure, but a count of 0 or a text cut short still succeeds with
    // whatever was copied.
    if (!tag.Has(8, 4)) return false;
    const uint32_t length = tag.U32(8);
    for (uint64_t i = 0; i < length && tag.Has(12 + i, 1); ++i) {
        const char byte = static_cast<char>(tag.U8(12 + i));
        if (byte == 0 || profile.descriptionLength == kIccDescriptionBytes) break;
        profile.description[profile.descriptionLength++] = byte;
    }
    return true;
}

// multiLocalizedUnicodeType: "mluc", 4 reserved bytes, the record count and size, then records of
// language, country, byte length and offset (from the tag's start) of UTF-16BE text.
bool ReadUnicodeDescription(const BigEndian& tag, IccProfile& profile) {
    const uint32_t records = tag.U32(8);
    const uint32_t recordSize = tag.U32(12);
    // The first record must be whole because it is the fallback below, and a record size under 12
    // could not hold the fields read from each record.
    if (records == 0 || recordSize < 12 || !tag.Has(16, 12)) return false;
    uint64_t chosen = 16;
    for (uint64_t i = 0; i < records; ++i) {
        const uint64_t record = 16 + i * recordSize;
        // The record count comes from the profile; the loop ends at the first record that is not
        // wholly there, however large the count is.
        if (!tag.Has(record, 12)) break;
        // The first English record wins, whatever its country; without one, the first record of
        // all is used.
        if (tag.U16(record) == (uint32_t{'e'} << 8 | 'n')) {
            chosen = record;
            break;
        }
    }
    const uint64_t length = tag.U32(chosen + 4);
    const uint64_t start = tag.U32(chosen + 8);
    // Both values are widened to 64 bits, so their sum cannot wrap. An odd last byte is left out,
    // since a unit needs two.
    for (uint64_t at = start; at + 1 < start + length && tag.Has(at, 2); at += 2) {
        uint32_t unit = tag.U16(at);
        if (unit == 0) break;
        if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < start + length && tag.Has(at + 2, 2)) {
            const uint32_t low = tag.U16(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of 2
                // skips the low half, and the loop's own step skips the high one.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        // A lone surrogate is no character: the replacement character stands for it.
        if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
        // A full buffer ends the text at a whole character and is not an error.
        if (!AppendUtf8(profile, unit)) break;
    }
    return true;
}

RenderingIntent IccIntent(uint32_t value) {
    switch (value) {
        case 0: return RenderingIntent::kPerceptual;
        case 1: return RenderingIntent::kRelativeColorimetric;
        case 2: return RenderingIntent::kSaturation;
        case 3: return RenderingIntent::kAbsoluteColorimetric;
        default: return RenderingIntent::kUnknown;
    }
}

}  // namespace

const char* RenderingIntentName(RenderingIntent intent) {
    switch (intent) {
        case RenderingIntent::kPerceptual: return "perceptual";
        case RenderingIntent::kRelativeColorimetric: return "relative_colorimetric";
        case RenderingIntent::kSaturation: return "saturation";
        case RenderingIntent::kAbsoluteColorimetric: return "absolute_colorimetric";
        case RenderingIntent::kUnknown: return "unknown";
    }
    return "unknown";
}

std::string_view IccSignature::Trimmed() const {
    std::size_t size = 4;
    while (size > 0 && (bytes[size - 1] == ' ' || bytes[size - 1] == 0)) --size;
    // The view points into this signature and must not outlive it; four blanks or NULs give an
    // empty view.
    return std::string_view(bytes, size);
}

IccProfile ReadIccHead(const unsigned char* bytes, std::size_t count) {
    const BigEndian in(bytes, count < kIccHeadBytes ? count : kIccHeadBytes);
    IccProfile profile{};
    profile.signatureFound = in.U32(36) == Tag("acsp") && in.Has(36, 4);
    profile.size = in.U32(0);
    profile.cmm = in.Signature(4);
    profile.versionMajor = static_cast<uint8_t>(in.U8(8));
    // Byte 9 holds two numbers, one in each half: 0x43 is minor 4, bugfix 3.
    profile.versionMinor = static_cast<uint8_t>(in.U8(9) >> 4);
    profile.versionBugfix = static_cast<uint8_t>(in.U8(9) & 0xF);
    profile.deviceClass = in.Signature(12);
    profile.colorSpace = in.Signature(16);
    profile.connectionSpace = in.Signature(20);
    // A head that ends before offset 64 reads as 0 here, which is kPerceptual and not kUnknown.
    profile.intent = IccIntent(in.U32(64));
    const uint32_t tags = in.U32(kIccHeaderBytes);
    for (uint64_t i = 0; i < tags && i < kIccTagsLookedAt; ++i) {
        // The 4 skips the tag count; each entry is a signature, an offset and a size of 4 bytes
        // each.
        const uint64_t entry = kIccHeaderBytes + 4 + 12 * i;
        if (!in.Has(entry, 12)) break;
        if (in.U32(entry) == Tag("desc")) {
            profile.descriptionFound = true;
            profile.descriptionOffset = in.U32(entry + 4);
            profile.descriptionSize = in.U32(entry + 8);
            break;
        }
    }
    return profile;
}

bool ReadIccDescription(const unsigned char* bytes, std::size_t count, IccProfile& profile) {
    const std::size_t looked = count < kIccDescriptionTagBytes ? count : kIccDescriptionTagBytes;
    const BigEndian tag(bytes, looked);
    // The parsers append at descriptionLength, so it must start at 0 or a second call would add to
    // the earlier text.
    profile.descriptionLength = 0;
    bool read = false;
    if (tag.U32(0) == Tag("desc")) read = ReadAsciiDescription(tag, profile);
    else if (tag.U32(0) == Tag("mluc")) read = ReadUnicodeDescription(tag, profile);
    // Any type other than the two above also counts as a failure and leaves no text.
    if (!read) profile.descriptionLength = 0;
    profile.hasDescription = read;
    return read;
}

}  // namespace qbs

// The data formats' reading of a bitmap beyond the report's: the info header as its size
// declares it, the signature of an embedded payload, an embedded color profile's header, and the
// pixels as a decoder reads them.
#include <algorithm>
#include <cstring>
#include <limits>

#include "bitmap/BitmapArray.h"
#include "report/BitmapAnalysis.h"

namespace qbs {
namespace {

constexpr unsigned char kJpegStart[] = {0xFF, 0xD8};
constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A 32-bit position past 2^32 - 1 is no place in a file the headers can describe. A pipe reads
// its kept first bytes again, or reads on to the position.
bool SeekExact(BitmapStream& bitmap, uint64_t offset) {
    return offset <= std::numeric_limits<uint32_t>::max() && bitmap.MoveTo(offset);
}

DeclaredHeader ReadDeclaredHeader(BitmapStream& bitmap, const BitmapAnalysis& analysis,
                                  uint64_t infoOffset) {
    unsigned char header[kLongestInfoHeader] = {};
    unsigned char following[kFollowingMaskBytes] = {};
    DeclaredHeaderBytes bytes{header, 0, following, 0};
    bytes.infoOffset = infoOffset;
    if (SeekExact(bitmap, infoOffset)) bytes.headerCount = bitmap.Read(header, 1, sizeof header);
    const uint32_t size = DeclaredSize(header, bytes.headerCount);
    if (SeekExact(bitmap, infoOffset + size)) {
        bytes.followingCount = bitmap.Read(following, 1, sizeof following);
    }
    return DecodeDeclaredHeader(bytes, analysis.file, analysis.lengthKnown ? &analysis.length
                                                                          : nullptr);
}

// JPEG (4) and PNG (5) payloads start with their own signature.
bool PayloadSignatureFound(BitmapStream& bitmap, uint32_t pixelDataOffset, uint32_t compression) {
    unsigned char start[sizeof kPngSignature] = {};
    const std::size_t got = SeekExact(bitmap, pixelDataOffset) ? bitmap.Read(start, 1, sizeof start)
                                                               : 0;
    const unsigned char* signature = compression == 4 ? kJpegStart : kPngSignature;
    const std::size_t size = compression == 4 ? sizeof kJpegStart : sizeof kPngSignature;
    return got >= size && std::memcmp(start, signature, size) == 0;
}

// Reads up to count bytes at offset; false when the stream cannot go there (a pipe that has gone
// past it). Never past the end of a file of known length.
bool ReadAt(BitmapStream& bitmap, uint64_t offset, uint64_t count, const uint64_t* length,
            unsigned char* bytes, std::size_t* got) {
    *got = 0;
    if (length != nullptr && offset >= *length) return true;
    if (length != nullptr && count > *length - offset) count = *length - offset;
    if (!bitmap.MoveTo(offset)) return false;
    *got = bitmap.Read(bytes, 1, static_cast<std::size_t>(count));
    return true;
}

// The head of a profile that the header embeds (its offset counts from the start of the info
// header) and its description tag: two reads of a few kilobytes each, within the size declared.
// A pipe that has gone past the profile leaves it unread.
bool ReadEmbeddedProfile(BitmapStream& bitmap, const BitmapAnalysis& analysis,
                         IccProfile& profile, ContentFacts& content) {
    const DeclaredHeader& header = analysis.declared;
    const uint64_t* length = analysis.lengthKnown ? &analysis.length : nullptr;
    const uint64_t start = header.infoOffset + header.profileOffset;
    unsigned char head[kIccHeadBytes];
    const uint64_t wanted = header.profileSize < kIccHeadBytes ? header.profileSize : kIccHeadBytes;
    std::size_t got = 0;
    if (!ReadAt(bitmap, start, wanted, length, head, &got)) return false;
    profile = ReadIccHead(head, got);
    content.profileChecked = true;
    content.profileSignatureFound = profile.signatureFound;
    content.profileStatedSize = profile.size;
    if (!profile.signatureFound) return false;
    if (profile.descriptionFound && profile.descriptionOffset < header.profileSize) {
        unsigned char tag[kIccDescriptionTagBytes];
        uint64_t size = header.profileSize - profile.descriptionOffset;
        if (size > profile.descriptionSize) size = profile.descriptionSize;
        if (size > sizeof tag) size = sizeof tag;
        std::size_t read = 0;
        if (ReadAt(bitmap, start + profile.descriptionOffset, size, length, tag, &read)) {
            ReadIccDescription(tag, read, profile);
        }
    }
    return true;
}

// Each version's compression codes; the decoder itself tells a depth that does not fit them.
PixelEncoding EncodingOf(const DeclaredHeader& header) {
    const bool os2 = IsOs2(header) || IsCore(header);
    switch (header.compression) {
        case 0: return PixelEncoding::kUncompressed;
        case 1: return PixelEncoding::kRle8;
        case 2: return PixelEncoding::kRle4;
        case 3: return os2 ? PixelEncoding::kHuffman1D : PixelEncoding::kBitFields;
        case 4: return os2 ? PixelEncoding::kRle24 : PixelEncoding::kJpeg;
        case 5: return os2 ? PixelEncoding::kUnsupported : PixelEncoding::kPng;
        case 6: return os2 ? PixelEncoding::kUnsupported : PixelEncoding::kBitFields;
        default: return PixelEncoding::kUnsupported;
    }
}

// The entries a decoder takes, blue first; a core entry has no fourth byte.
uint32_t ReadDecoderPalette(BitmapStream& bitmap, const DeclaredHeader& header,
                            PixelFormat& format) {
    unsigned char bytes[kMaxPaletteColors * 4];
    const uint32_t entryBytes = header.paletteEntryBytes;
    if (header.paletteColors == 0 || !SeekExact(bitmap, header.headersEnd)) return 0;
    const std::size_t got = bitmap.Read(bytes, entryBytes, header.paletteColors);
    for (std::size_t i = 0; i < got; ++i) {
        const unsigned char* entry = bytes + i * entryBytes;
        format.palette[i] = {entry[2], entry[1], entry[0]};
    }
    return static_cast<uint32_t>(got);
}

// The decoder's faults, for the anomalies.
void NoteDecoderFaults(const DecodedFacts& facts, ContentFacts& content) {
    content.decoded = true;
    content.paletteIndexOutOfRange = facts.paletteIndexOutOfRange;
    content.rleRunPastRow = facts.rleRunPastRow;
    content.rlePastLastRow = facts.rlePastLastRow;
    content.rleStreamTruncated = facts.rleStreamTruncated;
    content.rlePixelsUnset = facts.rlePixelsUnset;
    content.pixelsNotDecoded = facts.status == DecodeStatus::kNotDecoded;
}

// The reading of a bitmap whose info header starts at infoOffset: the header as declared, the
// signature of its payload, its pixels and its profile, then their anomalies. The profile comes
// last: it mostly follows the pixels, where a pipe still reaches it.
void ReadDeclared(BitmapStream& bitmap, const AnalysisOptions& options, uint64_t infoOffset,
                  ContentFacts& content, BitmapAnalysis& analysis) {
    analysis.hasDeclaredHeader = true;
    analysis.declared = ReadDeclaredHeader(bitmap, analysis, infoOffset);
    const DeclaredHeader& header = analysis.declared;
    if (!IsOs2(header) && (header.compression == 4 || header.compression == 5)) {
        content.payloadChecked = true;
        content.payloadSignatureFound =
            PayloadSignatureFound(bitmap, analysis.file.pixelDataOffset, header.compression);
    }
    if (options.decodePixels) {
        const bool watched = PictureColumns(header) * PictureRows(header) <= options.pixelSinkLimit;
        const PixelFormat format = DecoderFormatOf(bitmap, analysis);
        const DecodedDetail detail = options.decodedStatistics ? DecodedDetail::kStatistics
                                                               : DecodedDetail::kFaultsOnly;
        analysis.decoded = DecodePixels(bitmap, format, watched ? options.pixelSink : nullptr,
                                        options.decodeThreads, detail);
        analysis.hasDecoded = true;
        analysis.decoderPaletteColors = format.paletteColors;
        std::copy(format.palette, format.palette + format.paletteColors, analysis.decoderPalette);
        NoteDecoderFaults(analysis.decoded, content);
    }
    if (EmbedsProfile(header)) {
        analysis.hasProfile = ReadEmbeddedProfile(bitmap, analysis, analysis.profile, content);
    }
    const uint64_t* length = analysis.lengthKnown ? &analysis.length : nullptr;
    analysis.anomalies = FindAnomalies(analysis.file, header, length, content);
}

}  // namespace

PixelFormat PixelFormatOf(const FileHeader& file, const DeclaredHeader& header,
                          const uint64_t* length) {
    PixelFormat format{};
    format.width = header.width;
    format.height = header.height;
    format.bitsPerPixel = header.bitsPerPixel;
    format.encoding = EncodingOf(header);
    format.redMask = header.masks.red;
    format.greenMask = header.masks.green;
    format.blueMask = header.masks.blue;
    format.alphaMask = header.masks.alpha;
    format.pixelDataOffset = file.pixelDataOffset;
    // A length not known: the stream's end is the data's end.
    format.fileLength = length != nullptr ? *length : std::numeric_limits<uint64_t>::max();
    return format;
}

PixelFormat DecoderFormatOf(BitmapStream& bitmap, const BitmapAnalysis& analysis) {
    const uint64_t* length = analysis.lengthKnown ? &analysis.length : nullptr;
    PixelFormat format = PixelFormatOf(analysis.file, analysis.declared, length);
    format.paletteColors = ReadDecoderPalette(bitmap, analysis.declared, format);
    return format;
}

void AnalyzeDeclaredHeader(BitmapStream& bitmap, const unsigned char* infoBytes,
                           const AnalysisOptions& options, BitmapAnalysis& analysis) {
    const bool decode = options.decodePixels;
    const uint64_t* length = analysis.lengthKnown ? &analysis.length : nullptr;
    ContentFacts content;
    analysis.hasDeclaredHeader = true;
    if (!bitmap.MoveTo(kFileHeaderBytes)) {
        // A pipe that could not keep its first bytes (out of memory) has gone past the headers
        // and the pixels that the report read: what is read on would be taken for the wrong bytes.
        analysis.declared = DecodeDeclaredHeader({infoBytes, kInfoHeaderBytes, nullptr, 0, true},
                                                 analysis.file, nullptr);
        if (decode) {
            analysis.decoded = DecodedFacts{};
            analysis.decoded.status = DecodeStatus::kNotDecoded;
            analysis.decoded.reason = "out of memory";
            analysis.hasDecoded = true;
            NoteDecoderFaults(analysis.decoded, content);
        }
        analysis.anomalies = FindAnomalies(analysis.file, analysis.declared, length, content);
        return;
    }
    ReadDeclared(bitmap, options, kFileHeaderBytes, content, analysis);
}

void AnalyzeArrayMembers(BitmapStream& bitmap, const AnalysisOptions& options,
                         BitmapAnalysis& analysis) {
    uint64_t entries[kMaxArrayEntries];
    const std::size_t count = FindArrayEntries(bitmap, analysis.length, entries);
    analysis.isArray = true;
    if (!analysis.members.Reserve(count)) {
        analysis.membersOutOfMemory = true;
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const uint64_t offset = entries[i] + kArrayHeaderBytes;
        unsigned char bytes[kFileHeaderBytes];
        if (!bitmap.MoveTo(offset) || bitmap.Read(bytes, 1, sizeof bytes) != sizeof bytes) continue;
        const FileHeader file = DecodeFileHeader(bytes);
        // Icons and pointers ("IC", "CI", "PT", "CP") are no bitmaps of a picture of their own.
        if (file.magic != kBitmapMagic) continue;
        BitmapAnalysis& member = analysis.members.Add();
        member.offset = offset;
        member.file = file;
        member.hasFileHeader = true;
        member.lengthKnown = true;
        member.length = analysis.length;
        ContentFacts content;
        content.sizeOfHeaders = true;
        AnalysisOptions memberOptions = options;
        memberOptions.pixelSink = nullptr;  // the page shows the record's own picture only
        ReadDeclared(bitmap, memberOptions, offset + kFileHeaderBytes, content, member);
    }
}

}  // namespace qbs

// The data formats' reading of a bitmap beyond the report's: the info header as its size
// declares it, the signature of an embedded payload, an embedded color profile's header, and the
// pixels as a decoder reads them.
#include <cstring>
#include <limits>

#include "bitmap/BitmapArray.h"
#include "report/BitmapAnalysis.h"

namespace qbs {
namespace {

constexpr unsigned char kJpegStart[] = {0xFF, 0xD8};
constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A 32-bit position past 2^32 - 1 is no place in a file the headers can describe.
bool SeekExact(BitmapStream& bitmap, uint64_t offset) {
    if (offset > std::numeric_limits<uint32_t>::max()) return false;
    bitmap.SeekFromStart(static_cast<uint32_t>(offset));
    return true;
}

DeclaredHeader ReadDeclaredHeader(BitmapStream& bitmap, const BitmapAnalysis& analysis,
                                  uint64_t infoOffset) {
    unsigned char header[kLongestInfoHeader] = {};
    unsigned char following[kFollowingMaskBytes] = {};
    DeclaredHeaderBytes bytes{header, 0, following, 0};
    bytes.infoOffset = infoOffset;
    bitmap.SeekTo(infoOffset);
    bytes.headerCount = bitmap.Read(header, 1, sizeof header);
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
    bitmap.SeekFromStart(pixelDataOffset);
    const std::size_t got = bitmap.Read(start, 1, sizeof start);
    const unsigned char* signature = compression == 4 ? kJpegStart : kPngSignature;
    const std::size_t size = compression == 4 ? sizeof kJpegStart : sizeof kPngSignature;
    return got >= size && std::memcmp(start, signature, size) == 0;
}

// Reads up to count bytes at offset, not past the end of the file; returns how many it read.
std::size_t ReadAt(BitmapStream& bitmap, uint64_t offset, uint64_t count, uint64_t length,
                   unsigned char* bytes) {
    if (offset >= length) return 0;
    if (count > length - offset) count = length - offset;
    bitmap.SeekTo(offset);
    return bitmap.Read(bytes, 1, static_cast<std::size_t>(count));
}

// The head of a profile that the header embeds (its offset counts from the start of the info
// header) and its description tag: two reads of a few kilobytes each, within the size declared.
bool ReadEmbeddedProfile(BitmapStream& bitmap, const BitmapAnalysis& analysis,
                         IccProfile& profile, ContentFacts& content) {
    const DeclaredHeader& header = analysis.declared;
    const uint64_t start = header.infoOffset + header.profileOffset;
    unsigned char head[kIccHeadBytes];
    const uint64_t wanted = header.profileSize < kIccHeadBytes ? header.profileSize : kIccHeadBytes;
    const std::size_t got = ReadAt(bitmap, start, wanted, analysis.length, head);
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
        const std::size_t read =
            ReadAt(bitmap, start + profile.descriptionOffset, size, analysis.length, tag);
        ReadIccDescription(tag, read, profile);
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

// The reading of a bitmap in a regular file whose info header starts at infoOffset: the header as
// declared, the signature of its payload, its profile and its pixels, then their anomalies.
void ReadFromFile(BitmapStream& bitmap, const AnalysisOptions& options, uint64_t infoOffset,
                  ContentFacts& content, BitmapAnalysis& analysis) {
    analysis.hasDeclaredHeader = true;
    analysis.declared = ReadDeclaredHeader(bitmap, analysis, infoOffset);
    const DeclaredHeader& header = analysis.declared;
    if (!IsOs2(header) && (header.compression == 4 || header.compression == 5)) {
        content.payloadChecked = true;
        content.payloadSignatureFound =
            PayloadSignatureFound(bitmap, analysis.file.pixelDataOffset, header.compression);
    }
    if (EmbedsProfile(header)) {
        analysis.hasProfile = ReadEmbeddedProfile(bitmap, analysis, analysis.profile, content);
    }
    if (options.decodePixels) {
        const bool watched = PictureColumns(header) * PictureRows(header) <= options.pixelSinkLimit;
        analysis.decoded = DecodePixels(bitmap, DecoderFormatOf(bitmap, analysis),
                                        watched ? options.pixelSink : nullptr);
        analysis.hasDecoded = true;
        NoteDecoderFaults(analysis.decoded, content);
    }
    analysis.anomalies = FindAnomalies(analysis.file, header, &analysis.length, content);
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
    if (length == nullptr) {
        // A pipe has gone past the headers and the pixels that the report read: nothing more of
        // them can be read, and what is read on would be taken for the wrong bytes.
        analysis.declared = DecodeDeclaredHeader({infoBytes, kInfoHeaderBytes, nullptr, 0, true},
                                                 analysis.file, nullptr);
        if (decode) {
            analysis.decoded = DecodedFacts{};
            analysis.decoded.status = DecodeStatus::kNotDecoded;
            analysis.decoded.reason = "not a regular file";
            analysis.hasDecoded = true;
            NoteDecoderFaults(analysis.decoded, content);
        }
        analysis.anomalies = FindAnomalies(analysis.file, analysis.declared, nullptr, content);
        return;
    }
    ReadFromFile(bitmap, options, kFileHeaderBytes, content, analysis);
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
        bitmap.SeekTo(offset);
        if (bitmap.Read(bytes, 1, sizeof bytes) != sizeof bytes) continue;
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
        ReadFromFile(bitmap, memberOptions, offset + kFileHeaderBytes, content, member);
    }
}

}  // namespace qbs

// The ICC profile that a v5 header embeds: its 128-byte header and the text of its description
// tag, read from bounded pieces of the profile, so that a crafted size or tag table costs no more
// than a few kilobytes.
#ifndef QBS_ICC_PROFILE_H
#define QBS_ICC_PROFILE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qbs {

// The rendering intents as ICC names them; a v5 header's intent field names the same four.
enum class RenderingIntent : uint8_t {
    kPerceptual,
    kRelativeColorimetric,
    kSaturation,
    kAbsoluteColorimetric,
    kUnknown,
};

// "perceptual", "relative_colorimetric", "saturation", "absolute_colorimetric", "unknown".
const char* RenderingIntentName(RenderingIntent intent);

// The head of a profile that is read: the header, the tag count and the first 256 tags' entries.
constexpr std::size_t kIccHeaderBytes = 128;
constexpr std::size_t kIccTagsLookedAt = 256;
constexpr std::size_t kIccHeadBytes = kIccHeaderBytes + 4 + 12 * kIccTagsLookedAt;
// The most of the description tag that is read, and of its text that is kept.
constexpr std::size_t kIccDescriptionTagBytes = 1024;
constexpr std::size_t kIccDescriptionBytes = 255;

// A four-byte signature such as "mntr" or "RGB ".
struct IccSignature {
    char bytes[4];
    // Without the spaces and NULs that pad it; empty for a signature of zeros.
    std::string_view Trimmed() const;
};

struct IccProfile {
    bool signatureFound;  // "acsp" at byte 36: the bytes are an ICC profile
    uint32_t size;        // the header's own size field
    IccSignature cmm;     // the preferred color management module
    uint8_t versionMajor, versionMinor, versionBugfix;
    IccSignature deviceClass;
    IccSignature colorSpace;
    IccSignature connectionSpace;  // the PCS
    RenderingIntent intent;
    // Where the description tag lies, from the profile's start; found false when the tags
    // looked at hold none.
    bool descriptionFound;
    uint32_t descriptionOffset, descriptionSize;
    // Its text in UTF-8, at most kIccDescriptionBytes, cut at a NUL.
    bool hasDescription;
    char description[kIccDescriptionBytes];
    std::size_t descriptionLength;
};

// The header and the place of the description tag, from the profile's first count bytes (at most
// kIccHeadBytes are looked at; a byte past count reads as 0).
IccProfile ReadIccHead(const unsigned char* bytes, std::size_t count);

// The description's text from the first count bytes of its tag: a "desc" tag's ASCII text (ICC
// version 2) or a "mluc" tag's English record, or else its first (version 4). False, and nothing
// kept, for a tag of another type or one that ends before its text.
bool ReadIccDescription(const unsigned char* bytes, std::size_t count, IccProfile& profile);

}  // namespace qbs

#endif

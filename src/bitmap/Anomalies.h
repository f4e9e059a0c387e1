// Header fields that contradict each other or the file, and pixel data that a decoder following
// the header misreads: the patterns that make other decoders overread, over-allocate or overflow.
// The report shows every field as stored; these name what is wrong with them.
#ifndef QBS_ANOMALIES_H
#define QBS_ANOMALIES_H

#include <cstdint>

#include "bitmap/BitmapHeaders.h"
#include "bitmap/DeclaredHeader.h"

namespace qbs {

// In the order in which they are listed wherever several are shown.
enum class Anomaly : uint32_t {
    kReservedFieldsSet,
    kFileSizeMismatch,
    kInfoHeaderSizeUnknown,
    kInfoHeaderShort,
    kPlanesNotOne,
    kBitDepthUnusual,
    kCompressionUnknown,
    kCompressionDepthMismatch,
    kRleTopDown,
    kZeroDimension,
    kNegativeWidth,
    kDimensionIntMin,
    kSizeWraps,
    kImageSizeMismatch,
    kColorsUsedExceedsDepth,
    kImportantColorsExceedUsed,
    kPixelOffsetInHeaders,
    kPixelDataBeyondEof,
    kPixelDataTruncated,
    kPaletteTruncated,
    kResolutionImplausible,
    kBitfieldsZeroMask,
    kBitfieldsOverlap,
    kBitfieldsNotContiguous,
    kBitfieldsBeyondDepth,
    kEmbeddedPayloadMismatch,
    kProfileOutsideFile,
    kProfileNotIcc,
    kProfileSizeMismatch,
    kPaletteIndexOutOfRange,
    kRleRunPastRow,
    kRlePastLastRow,
    kRleStreamTruncated,
    kRlePixelsUnset,
    kPixelsNotDecoded,
};
constexpr uint32_t kAnomalyCount = static_cast<uint32_t>(Anomaly::kPixelsNotDecoded) + 1;

// One bit per Anomaly.
using AnomalySet = uint64_t;
static_assert(kAnomalyCount <= 64, "one bit per anomaly");

// An error: a decoder that follows the header misreads, overflows or reads outside the data. A
// warning: a contradiction that common decoders ignore. kOk is a bitmap without either.
enum class Severity : uint8_t { kOk, kWarning, kError };

constexpr AnomalySet SetOf(Anomaly anomaly) {
    return AnomalySet{1} << static_cast<uint32_t>(anomaly);
}
constexpr bool Contains(AnomalySet set, Anomaly anomaly) { return (set & SetOf(anomaly)) != 0; }

// The code that names an anomaly, such as "size_wraps".
const char* AnomalyCode(Anomaly anomaly);
Severity AnomalySeverity(Anomaly anomaly);
// The worst severity among the set; kOk for none.
Severity WorstSeverity(AnomalySet anomalies);
// "ok", "warning", "error".
const char* SeverityName(Severity severity);

// What was read past the headers. A fact that was not looked at leaves its codes out.
struct ContentFacts {
    // A bitmap inside an OS/2 array: its file header's size field is the size of its headers, not
    // of the file, and is not compared with the length.
    bool sizeOfHeaders = false;
    // For a JPEG or PNG payload: whether its first bytes were looked at, and whether they hold
    // the signature of the compression's format.
    bool payloadChecked = false;
    bool payloadSignatureFound = false;
    // For a profile embedded in the file: whether its head was read, whether that holds the ICC
    // signature, and the size that the ICC header states.
    bool profileChecked = false;
    bool profileSignatureFound = false;
    uint32_t profileStatedSize = 0;
    // What the decoder met; decoded is false when the pixels were not decoded.
    bool decoded = false;
    bool paletteIndexOutOfRange = false;
    bool rleRunPastRow = false;
    bool rlePastLastRow = false;
    bool rleStreamTruncated = false;
    bool rlePixelsUnset = false;
    bool pixelsNotDecoded = false;  // the decoder left the picture alone (its reason says why)
};

// Tests every condition on the file header and the info header as declared, in exact arithmetic.
// The size checks compare with the file's real length and are skipped when length is null (a
// pipe, say).
AnomalySet FindAnomalies(const FileHeader& file, const DeclaredHeader& header,
                         const uint64_t* length, const ContentFacts& content);

}  // namespace qbs

#endif

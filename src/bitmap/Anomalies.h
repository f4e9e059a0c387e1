// Header fields that contradict each other or the file: the patterns that make other decoders
// overread, over-allocate or overflow. The report shows every field as stored; these name what is
// wrong with them.
#ifndef QBS_ANOMALIES_H
#define QBS_ANOMALIES_H

#include <cstdint>

#include "bitmap/BitmapHeaders.h"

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
};
constexpr uint32_t kAnomalyCount = static_cast<uint32_t>(Anomaly::kPaletteTruncated) + 1;

// One bit per Anomaly.
using AnomalySet = uint32_t;

constexpr bool Contains(AnomalySet set, Anomaly anomaly) {
    return (set >> static_cast<uint32_t>(anomaly) & 1u) != 0;
}

// The code that names an anomaly, such as "size_wraps".
const char* AnomalyCode(Anomaly anomaly);

// Tests every condition on the two records as stored, in exact arithmetic. The size checks
// compare with the file's real length and are skipped when length is null (a pipe, say).
AnomalySet FindAnomalies(const FileHeader& file, const InfoHeader& info, const uint64_t* length);

}  // namespace qbs

#endif

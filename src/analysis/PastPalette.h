// Pixels whose palette index is past the palette, marked in a picture. The decoder draws them
// black, as decoders do, and so does the picture it hands over, where they cannot be told from
// black pixels; a reader who is to see them needs them in a color of their own.
#ifndef QBS_ANALYSIS_PAST_PALETTE_H
#define QBS_ANALYSIS_PAST_PALETTE_H

#include <cstdint>

#include "analysis/Picture.h"
#include "bitmap/BitmapFile.h"
#include "report/BitmapAnalysis.h"

namespace qbs {

// Whether the picture has pixels past the palette to mark: it is handed over whole and the
// decoder met such an index.
bool HasPastPalette(const BitmapAnalysis& record, const Picture& picture);

// Decodes the pixels of bitmap, the bitmap of record, once more with every entry past the palette
// a color that no entry has, and paints each pixel of that color in picture with rgba. The record
// and its hash stay those of the picture as decoded.
void MarkPastPalette(BitmapStream& bitmap, const BitmapAnalysis& record, const uint8_t rgba[4],
                     Picture& picture);

}  // namespace qbs

#endif

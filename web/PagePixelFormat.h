// What the page's decoder takes of a bitmap with an info header of the 40-byte family (40, 52, 56,
// 108 and 124 bytes): the fields the 40 bytes hold, the masks after them, the palette after those.
#ifndef QBS_PAGE_PIXEL_FORMAT_H
#define QBS_PAGE_PIXEL_FORMAT_H

#include <string>

#include "bitmap/BitmapFile.h"
#include "decode/PixelDecoder.h"
#include "report/BitmapAnalysis.h"

namespace qbs {

// Fills format from a full analysis and the open bitmap; false, with the reason in problem, for a
// header outside that family (core and OS/2 headers lay their fields out otherwise).
bool PagePixelFormat(const BitmapAnalysis& analysis, BitmapStream& bitmap, PixelFormat& format,
                     std::string& problem);

}  // namespace qbs

#endif

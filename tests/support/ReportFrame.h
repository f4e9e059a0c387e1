// The fixed text around every report, as the tests expect it.
#ifndef QBS_TEST_SUPPORT_REPORT_FRAME_H
#define QBS_TEST_SUPPORT_REPORT_FRAME_H

#include <string>

namespace qbs_test {

// What every call prints on standard output first: an empty line and the banner.
inline const std::string kBanner = "\n*****         BMP BITMAP ANALYZER v1.0 (C90)         *****\n";

// The rule above and below the title and at the end of a full report, with its newline.
inline const std::string kRule =
    "================================================================================\n";

// How a full report ends: the closing rule and an empty line.
inline const std::string kClosing = kRule + "\n";

// How a full report about the bitmap named path begins, up to and including its File line.
inline std::string TitleBlock(const std::string& path) {
    return "\n" + kRule + "                    BMP BITMAP ANALYZER - DETAILED REPORT\n" + kRule +
           "File: " + path + "\n";
}

}  // namespace qbs_test

#endif

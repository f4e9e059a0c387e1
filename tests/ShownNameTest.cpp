#include "render/ShownName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownName, EscapesEveryControlByteAndTheBackslash) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"scans/a.bmp", "scans/a.bmp"},
        {"d2/a.bmp: ok\nd2/b.bmp", "d2/a.bmp: ok\\nd2/b.bmp"},
        {"tab\there", "tab\\there"},
        {"cr\r", "cr\\r"},
#if defined(_WIN32)
        {"back\\slash", "back\\slash"},  // the separator of a Windows path
#else
        {"back\\slash", "back\\\\slash"},
#endif
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x1f\x7f", "\\x1f\\x7f"},
        {" ~", " ~"},
        // Bytes above 0x7F pass as stored, UTF-8 or not.
        {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(qbs::ShownName(c.name), c.shown) << c.shown;
}

}  // namespace

// The manual page as configured into the build: its anomaly codes are those of the analysis, in
// their order, each once and with its severity.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TestSupport.h"
#include "bitmap/Anomalies.h"

namespace {

// The page is read as text and searched for one exact tag per anomaly, built from the code and
// severity that the analysis reports for it. Each tag must lie inside the section, after the one
// before, and must not occur again later.
TEST(ManPage, ListsEveryAnomalyCodeInItsOrder) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "under node the build machine's files are not the module's";
#endif
    const std::string page = qbs_test::ReadFile(QBS_MANPAGE);
    ASSERT_FALSE(page.empty()) << "cannot read " << QBS_MANPAGE;
    const std::size_t section = page.find("\n.SH ANOMALY CODES\n");
    ASSERT_NE(section, std::string::npos);
    const std::size_t end = page.find("\n.SH ", section + 1);
    std::size_t last = section;
    for (uint32_t i = 0; i < qbs::kAnomalyCount; ++i) {
        const qbs::Anomaly anomaly = static_cast<qbs::Anomaly>(i);
        const std::string tag = std::string("\n.TP\n.BR ") + qbs::AnomalyCode(anomaly) + " \" (" +
                                qbs::SeverityName(qbs::AnomalySeverity(anomaly)) + ")\"\n";
        const std::size_t at = page.find(tag, section);
        ASSERT_NE(at, std::string::npos) << tag;
        EXPECT_LT(at, end) << tag;
        EXPECT_GT(at, last) << tag << " is out of order";
        EXPECT_EQ(page.find(tag, at + 1), std::string::npos) << tag << " is listed twice";
        last = at;
    }
    std::size_t tags = 0;
    // Counting the tags finds entries that match no anomaly. When no further section follows, end
    // is npos and the loop still stops, since npos is not less than itself.
    for (std::size_t at = page.find("\n.TP\n.BR ", section); at < end; at = page.find("\n.TP\n.BR ", at + 1)) {
        ++tags;
    }
    EXPECT_EQ(tags, qbs::kAnomalyCount);
    // A leftover "@QBS_" would be a placeholder that the configure step did not replace.
    EXPECT_EQ(page.find("@QBS_"), std::string::npos);
}

}  // namespace

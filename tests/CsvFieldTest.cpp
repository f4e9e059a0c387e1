// CSV quoting alone: a field is quoted exactly when a reader would otherwise split or join it.
#include <gtest/gtest.h>

#include <string>

#include "render/CsvField.h"

namespace {

TEST(CsvField, QuotesFieldsWithCommasQuotesAndEitherLineBreak) {
    const struct {
        std::string text;
        std::string field;
    } cases[] = {
        {"", ""},
        {"scans/a.bmp", "scans/a.bmp"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"cr\ralone", "\"cr\ralone\""},
        {"lf\nalone", "\"lf\nalone\""},
        {"crlf\r\n", "\"crlf\r\n\""},
        // Nothing else needs quotes: not a space, a tab, a semicolon or a byte that is not UTF-8.
        {" a\tb;c\xff", " a\tb;c\xff"},
    };
    for (const auto& c : cases) {
        qbs::ReportText out;
        qbs::AppendCsvField(out, c.text);
        EXPECT_EQ(std::string(out.data(), out.size()), c.field) << c.field;
    }
}

}  // namespace

/*
 * Hands HoldsReport the first bytes of a file and checks its yes or no answer against a table. The
 * accepted rows cover a text report with either kind of line end, its error lines, and the
 * openings of JSON and CSV output. The refused rows include near misses, such as a rule with
 * another title below it.
 */
#include "ReportFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Rule() { return std::string(80, '='); }

// A loose match fails here: "Error: " alone is not enough, and neither is a leading path column
// without the rest of the CSV header.
TEST(HoldsReport, KnowsEveryReportThisCommandWritesByItsFirstBytes) {
    const std::string title = "                    BMP BITMAP ANALYZER - DETAILED REPORT";
    const struct {
        std::string head;
        bool report;
    } cases[] = {
        {"\n" + Rule() + "\n" + title + "\n" + Rule() + "\nFile: a.bmp\n", true},
        {"\r\n" + Rule() + "\r\n" + title + "\r\n" + Rule() + "\r\nFile: a.bmp\r\n", true},
        {"Error: Cannot open file 'gone.bmp'\n", true},
        {"Error: Cannot read BMP file header\n", true},
        {"Error: File is not a valid BMP file (magic number: 0x5958)\n", true},
        {"Error: Cannot read BMP info header\n", true},
        {"{\"path\":\"a.bmp\",\"status\":\"ok\"", true},
        {"path,status,error,file_size,width,height,bits_per_pixel,compression,colors_used,"
         "sample_pixels\r\n",
         true},
        // What a report must never replace, however close it comes.
        {"", false},
        {"BM\x36\x01\0\0", false},
        {"BA\x28\0\0\0", false},
        {"some notes\n", false},
        {"a.bmp\nb.bmp\n", false},
        {"\n" + Rule() + "\n", false},
        {"\n" + Rule() + "\nmy own title\n", false},
        {"Error: disk on fire\n", false},
        {"Error: Cannot write report file 'x'\n", false},
        {"{\"paths\":[]}\n", false},
        {" {\"path\":\"a.bmp\"}", false},
        {"path,status,error\r\n", false},
    };
    for (const auto& c : cases) {
        // The size is passed beside the pointer, so the empty row is a call with length 0.
        EXPECT_EQ(bmpreport::HoldsReport(c.head.data(), c.head.size()), c.report) << c.head;
    }
}

}  // namespace

// The text view: the text report, then, for a header whose version the report's 40 bytes do not
// show, the line that says what it declares; the expected lines follow the line's grammar,
// "Declared header: VERSION (N bytes), W x H, B bits, COMPRESSION".
#include "render/TextView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "report/ReportSections.h"

namespace {

void PutLittle(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

struct Header {
    uint32_t size;
    int32_t width, height;
    uint16_t bits;
    uint32_t compression;
};

// The file header, the info header of its size (a core one with 16-bit fields, any other with the
// 40-byte layout as far as the size reaches) and a kilobyte of zeros, so that the report reads all
// its 40 bytes.
std::vector<uint8_t> BitmapWith(const Header& header) {
    std::vector<uint8_t> info(header.size < 40 ? 40 : header.size, 0);
    PutLittle(info, 0, header.size, 4);
    if (header.size == 12) {
        PutLittle(info, 4, static_cast<uint32_t>(header.width), 2);
        PutLittle(info, 6, static_cast<uint32_t>(header.height), 2);
        PutLittle(info, 8, 1, 2);
        PutLittle(info, 10, header.bits, 2);
    } else {
        PutLittle(info, 4, static_cast<uint32_t>(header.width), 4);
        PutLittle(info, 8, static_cast<uint32_t>(header.height), 4);
        PutLittle(info, 12, 1, 2);
        PutLittle(info, 14, header.bits, 2);
        PutLittle(info, 16, header.compression, 4);
        // What lies past a short OS/2 header's size belongs to no field.
        for (std::size_t i = header.size; header.size >= 16 && i < 20; ++i) info[i] = 0xEE;
    }
    std::vector<uint8_t> bytes(14 + info.size() + 1024, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    std::copy(info.begin(), info.end(), bytes.begin() + 14);
    PutLittle(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
    PutLittle(bytes, 10, 14 + header.size, 4);
    return bytes;
}

std::string Text(const qbs::ReportText& text) { return std::string(text.data(), text.size()); }

TEST(TextView, TheReportThenWhatAHeaderOfAnotherVersionDeclares) {
    const struct {
        Header header;
        const char* line;  // "" for none
    } cases[] = {
        {{12, 127, 64, 8, 0}, "Declared header: core (12 bytes), 127 x 64, 8 bits, none\n"},
        {{64, 20, 10, 4, 2}, "Declared header: os2 (64 bytes), 20 x 10, 4 bits, RLE4\n"},
        {{24, 8, 2, 1, 3}, "Declared header: os2 (24 bytes), 8 x 2, 1 bits, Huffman 1D\n"},
        {{64, 5, 5, 24, 4}, "Declared header: os2 (64 bytes), 5 x 5, 24 bits, RLE24\n"},
        {{64, 5, 5, 8, 1}, "Declared header: os2 (64 bytes), 5 x 5, 8 bits, RLE8\n"},
        {{64, 5, 5, 24, 5}, "Declared header: os2 (64 bytes), 5 x 5, 24 bits, unknown (5)\n"},
        // A field past the size is no field: 0.
        {{16, 2, 2, 24, 1}, "Declared header: os2 (16 bytes), 2 x 2, 24 bits, none\n"},
        {{100, 3, -5, 16, 3}, "Declared header: unknown (100 bytes), 3 x -5, 16 bits, bit fields\n"},
        {{0, 3, 5, 32, 6}, "Declared header: unknown (0 bytes), 3 x 5, 32 bits, alpha bit fields\n"},
        {{41, 3, 5, 24, 4}, "Declared header: unknown (41 bytes), 3 x 5, 24 bits, JPEG\n"},
        {{41, 3, 5, 24, 5}, "Declared header: unknown (41 bytes), 3 x 5, 24 bits, PNG\n"},
        {{41, 3, 5, 24, 9}, "Declared header: unknown (41 bytes), 3 x 5, 24 bits, unknown (9)\n"},
        // The report shows these as they are read.
        {{40, 3, 5, 8, 1}, ""},
        {{124, 3, 5, 24, 0}, ""},
    };
    qbs_test::TempDir folder;
    const std::string path = folder.File("x.bmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        qbs_test::WriteFile(path, BitmapWith(c.header));
        qbs::AnalysisOptions options;
        options.measureLength = options.readDeclaredHeader = true;
        qbs::BitmapAnalysis analysis;
        qbs::AnalyzeBitmapFile(path.c_str(), options, analysis);
        qbs::ReportText view, report;
        qbs::WriteTextView(view, analysis);
        qbs::WriteTextReport(report, analysis);
        EXPECT_EQ(Text(view), Text(report) + c.line);
    }
}

// After an error line too, where the header could be read as it declares itself, and never where
// it was not read.
TEST(TextView, AfterAnErrorLineWhereTheHeaderWasRead) {
    qbs::BitmapAnalysis analysis{};
    analysis.path = "tiny.bmp";
    analysis.failure = qbs::Failure::kCannotReadInfoHeader;
    qbs::ReportText unread;
    qbs::WriteTextView(unread, analysis);
    EXPECT_EQ(Text(unread), "Error: Cannot read BMP info header\n");

    analysis.hasDeclaredHeader = true;
    analysis.declared.version = qbs::HeaderVersion::kCore;
    analysis.declared.size = 12;
    analysis.declared.width = 1;
    analysis.declared.height = 1;
    analysis.declared.bitsPerPixel = 24;
    qbs::ReportText read;
    qbs::WriteTextView(read, analysis);
    EXPECT_EQ(Text(read), "Error: Cannot read BMP info header\n"
                          "Declared header: core (12 bytes), 1 x 1, 24 bits, none\n");
}

}  // namespace

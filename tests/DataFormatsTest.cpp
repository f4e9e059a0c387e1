// The JSON line, the CSV row and the check line of records made here, field by field: what is null
// and what is shown, the hash's digits, the verdict, and the shape of a failure's line.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "render/DataFormats.h"

namespace {

using qbs::Anomaly;
using qbs::BitmapAnalysis;

// ORs one SetOf value per anomaly, so neither the order nor a repeat in the list matters, and an
// empty list gives 0, the set that the verdict cases expect to read as ok.
qbs::AnomalySet Set(std::initializer_list<Anomaly> anomalies) {
    qbs::AnomalySet set = 0;
    for (const Anomaly anomaly : anomalies) set |= qbs::SetOf(anomaly);
    return set;
}

// A 3 x 2 24-bit bitmap that got its report, its header read as declared and its pixels decoded.
BitmapAnalysis Reported() {
    // Value-initialized, so that what is not assigned below, such as the anomalies, the hash and
    // the unset count, starts from its default. A test then changes only the fields it is about.
    BitmapAnalysis analysis{};
    analysis.path = "a.bmp";
    analysis.hasFileHeader = analysis.hasInfoHeader = true;
    // The numbers agree with each other: the pixels start at 14 + 40 = 54, a row of 3 pixels is 9
    // bytes padded to 12, and two rows make 54 + 24 = 78 bytes.
    analysis.file = {0x4D42, 78, 0, 0, 54};
    analysis.info = {40, 3, 2, 1, 24, 0, 0, 0, 0, 0, 0};
    analysis.lengthKnown = true;
    analysis.length = 78;
    // The declared header repeats the report's dimensions in a second structure. The two are
    // written under different names, so a test can change or drop one and see which output follows
    // it.
    analysis.hasDeclaredHeader = true;
    analysis.declared.version = qbs::HeaderVersion::kInfo;
    analysis.declared.size = 40;
    analysis.declared.width = 3;
    analysis.declared.height = 2;
    analysis.declared.planes = 1;
    analysis.declared.bitsPerPixel = 24;
    analysis.hasDecoded = true;
    analysis.decoded.status = qbs::DecodeStatus::kComplete;
    // All 3 x 2 pixels are set, so the decoded averages are shown unless a test lowers this count.
    analysis.decoded.pixelsSet = 6;
    return analysis;
}

// Copies by length, so the closing newline stays in the string. Tests that compare the whole line,
// or search up to its end, count on that.
std::string Json(const BitmapAnalysis& analysis) {
    qbs::ReportText out;
    qbs::WriteJsonLine(out, analysis);
    return std::string(out.data(), out.size());
}

std::string CheckLine(const BitmapAnalysis& analysis) {
    qbs::ReportText out;
    qbs::WriteCheckLine(out, analysis);
    return std::string(out.data(), out.size());
}

// Splits at every comma and knows nothing of quotes, so a quoted cell holding a comma would come
// out as two cells and shift the ones after it.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::istringstream in(row.substr(0, row.size() - 2));  // without its CR LF
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    // getline gives no last cell when the text ends in the delimiter: "a,b," yields two cells, not
    // three. The character before CR LF shows that case, and the empty cell is added by hand, or a
    // row whose last column is empty would be one cell short.
    if (!row.empty() && row[row.size() - 3] == ',') cells.emplace_back();
    return cells;
}

// The row's cells by the names of the header row; none of the records here needs quotes.
std::map<std::string, std::string> Csv(const BitmapAnalysis& analysis) {
    qbs::ReportText header, row;
    qbs::WriteCsvHeader(header);
    qbs::WriteCsvRow(row, analysis);
    const std::vector<std::string> names = Cells(std::string(header.data(), header.size()));
    const std::vector<std::string> cells = Cells(std::string(row.data(), row.size()));
    // A row with more or fewer cells than the header fails here, in every test that reads a cell,
    // whatever column it asks for.
    EXPECT_EQ(names.size(), cells.size());
    std::map<std::string, std::string> named;
    // Bounded by both lengths, so that a mismatch is reported by the expectation above and does
    // not read past the shorter list. Callers use at(), which throws for a column name that is not
    // in the header.
    for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) named[names[i]] = cells[i];
    return named;
}

// The decoded object of a JSON line, as written.
std::string DecodedObject(const std::string& line) {
    // Ends at the first closing brace after the key, which is the object's own as long as no
    // object is nested in it. On an array's line the first such key is the array's own and not a
    // member's.
    const std::size_t start = line.find("\"decoded\":");
    return line.substr(start, line.find('}', start) + 1 - start);
}

// Compared as one string, so a column that is renamed, moved, added or dropped fails here. The
// other tests look cells up by name and would not notice a column that moved.
TEST(DataFormats, TheColumnsKeepTheirPlaces) {
    qbs::ReportText header;
    qbs::WriteCsvHeader(header);
    EXPECT_EQ(std::string(header.data(), header.size()),
              "path,status,error,file_size,width,height,bits_per_pixel,compression,colors_used,"
              "sample_pixels,average_red,average_green,average_blue,brightness,saturation,"
              "brightness_category,color_category,anomalies,"
              "magic,reserved1,reserved2,pixel_data_offset,info_header_size,planes,image_size,"
              "x_pixels_per_meter,y_pixels_per_meter,important_colors,compression_name,"
              "total_pixels,megapixels,aspect_ratio,top_down,bytes_per_pixel,row_size,"
              "calculated_image_size,palette_entries,palette_bytes,pixel_data_bytes,average_rgb,"
              "red_min,red_max,green_min,green_max,blue_min,blue_max,file_length,"
              "severity,header_version,header_width,header_height,header_planes,"
              "header_bits_per_pixel,header_compression,palette_colors,red_mask,green_mask,"
              "blue_mask,alpha_mask,color_space_type,intent,profile_offset,profile_size,"
              "decoded_status,decoded_reason,pixels_set,pixels_unset,distinct_colors,alpha_used,"
              "decoded_average_red,decoded_average_green,decoded_average_blue,"
              "decoded_average_alpha,rgba_xxh128,"
              "color_space,intent_name,icc_size,icc_cmm,icc_version,icc_class,icc_color_space,"
              "icc_pcs,icc_intent,icc_description,members\r\n");
}

// Averages over no pixels have no value. JSON then says null and CSV leaves the cell empty, while
// the two pixel counts are written in all cases.
TEST(DataFormats, DecodedAveragesAreNullWhenNoPixelIsSet) {
    const struct {
        const char* name;
        uint64_t set, unset;
        const char* json;  // each average
        const char* csv;
    } cases[] = {
        {"no pixel set", 0, 6, "null", ""},
        {"an empty picture", 0, 0, "null", ""},
        {"one pixel set", 1, 5, "127.5", "127.5"},
    };
    for (const auto& c : cases) {
        BitmapAnalysis analysis = Reported();
        analysis.decoded.pixelsSet = c.set;
        analysis.decoded.pixelsUnset = c.unset;
        // The averages hold 127.5 even where null is expected, so the null must come from the
        // count of set pixels and not from a zero average. 127.5 is exact in binary and prints
        // without rounding.
        analysis.decoded.averageRed = analysis.decoded.averageGreen = 127.5;
        analysis.decoded.averageBlue = analysis.decoded.averageAlpha = 127.5;
        // One string for the four keys, so their order and their being next to each other are
        // checked as well.
        const std::string averages = std::string("\"average_red\":") + c.json +
                                     ",\"average_green\":" + c.json + ",\"average_blue\":" +
                                     c.json + ",\"average_alpha\":" + c.json;
        EXPECT_NE(DecodedObject(Json(analysis)).find(averages), std::string::npos)
            << c.name << ": " << DecodedObject(Json(analysis));
        const auto cells = Csv(analysis);
        for (const char* column : {"decoded_average_red", "decoded_average_green",
                                   "decoded_average_blue", "decoded_average_alpha"}) {
            EXPECT_EQ(cells.at(column), c.csv) << c.name << ": " << column;
        }
        // The counts are there either way.
        EXPECT_EQ(cells.at("pixels_unset"), std::to_string(c.unset)) << c.name;
    }
}

// The first half starts with a zero digit, which must be kept: each half is 16 lowercase digits,
// 32 in all. Swapped halves would start with fedc.
TEST(DataFormats, TheHashIsItsHighHalfThenItsLowHalf) {
    BitmapAnalysis analysis = Reported();
    analysis.decoded.hashed = true;
    analysis.decoded.hashHigh = 0x0123456789ABCDEFu;
    analysis.decoded.hashLow = 0xFEDCBA9876543210u;
    const std::string digits = "0123456789abcdeffedcba9876543210";
    // The brace after the digits shows that the hash is the last key of the decoded object.
    EXPECT_NE(Json(analysis).find("\"rgba_xxh128\":\"" + digits + "\"}"), std::string::npos)
        << Json(analysis);
    EXPECT_EQ(Csv(analysis).at("rgba_xxh128"), digits);

    // Only the flag is cleared and both halves keep their values, so the null must follow the
    // flag. A hash that happens to be zero is thus not mistaken for a missing one.
    analysis.decoded.hashed = false;
    EXPECT_NE(Json(analysis).find("\"rgba_xxh128\":null}"), std::string::npos);
    EXPECT_EQ(Csv(analysis).at("rgba_xxh128"), "");
}

// One error code outweighs the warnings beside it, whether it comes before or after them in the
// line. The check line, the JSON, the CSV and PassesCheck must agree on each set.
TEST(DataFormats, TheVerdictIsTheWorstOfEveryCode) {
    const struct {
        qbs::AnomalySet anomalies;
        const char* severity;
        const char* check;
    } cases[] = {
        {0, "ok", "a.bmp: ok\n"},
        {Set({Anomaly::kRlePixelsUnset}), "warning", "a.bmp: warning: rle_pixels_unset\n"},
        {Set({Anomaly::kPixelsNotDecoded}), "warning", "a.bmp: warning: pixels_not_decoded\n"},
        {Set({Anomaly::kFileSizeMismatch, Anomaly::kPixelsNotDecoded}), "warning",
         "a.bmp: warning: file_size_mismatch, pixels_not_decoded\n"},
        {Set({Anomaly::kReservedFieldsSet}), "warning", "a.bmp: warning: reserved_fields_set\n"},
        {Set({Anomaly::kFileSizeMismatch, Anomaly::kRlePixelsUnset}), "warning",
         "a.bmp: warning: file_size_mismatch, rle_pixels_unset\n"},
        {Set({Anomaly::kRleStreamTruncated, Anomaly::kRlePixelsUnset}), "error",
         "a.bmp: error: rle_stream_truncated, rle_pixels_unset\n"},
        {Set({Anomaly::kReservedFieldsSet, Anomaly::kInfoHeaderSizeUnknown}), "error",
         "a.bmp: error: reserved_fields_set, info_header_size_unknown\n"},
    };
    for (const auto& c : cases) {
        BitmapAnalysis analysis = Reported();
        analysis.anomalies = c.anomalies;
        EXPECT_EQ(CheckLine(analysis), c.check);
        EXPECT_NE(Json(analysis).find(std::string("\"severity\":\"") + c.severity +
                                      "\",\"members\":null}"),
                  std::string::npos)
            << c.check;
        EXPECT_EQ(Csv(analysis).at("severity"), c.severity) << c.check;
        // The expected results of PassesCheck follow from the severity's name. With kWarning a
        // warning already fails; with the default only an error does. So rle_pixels_unset alone
        // passes the second call and not the first.
        const bool warned = std::string(c.severity) != "ok";
        EXPECT_EQ(qbs::PassesCheck(analysis, qbs::Severity::kWarning), !warned) << c.check;
        EXPECT_EQ(qbs::PassesCheck(analysis), std::string(c.severity) != "error") << c.check;
    }
}

TEST(DataFormats, WithoutDecodingEveryDecodedValueIsNull) {
    BitmapAnalysis analysis = Reported();
    // The status and the count of 6 set pixels stay in the record, so the nulls show that the
    // writer asks this flag before it looks at any decoded value. The object itself stays, with
    // all its keys.
    analysis.hasDecoded = false;
    EXPECT_EQ(DecodedObject(Json(analysis)),
              "\"decoded\":{\"status\":null,\"reason\":null,\"pixels_set\":null,"
              "\"pixels_unset\":null,\"distinct_colors\":null,\"alpha_used\":null,"
              "\"average_red\":null,\"average_green\":null,\"average_blue\":null,"
              "\"average_alpha\":null,\"rgba_xxh128\":null}");
    for (const char* column : {"decoded_status", "pixels_set", "alpha_used", "rgba_xxh128"}) {
        EXPECT_EQ(Csv(analysis).at(column), "") << column;
    }
}

// The palette a decoder takes is there for every palette depth, 8 bits included, and for none
// above.
TEST(DataFormats, TheDeclaredPaletteIsThereUpToEightBits) {
    for (const uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        BitmapAnalysis analysis = Reported();
        // Only the declared depth changes and the report's own stays 24, so the palette must
        // follow the declared header. The number of palette colors is never set here, so it is the
        // depth and not that number that decides.
        analysis.declared.bitsPerPixel = bits;
        const std::string line = Json(analysis);
        // The opening quote keeps this from matching inside "info_header", where an underscore
        // stands before the word. The palette is then searched from here on, so that a key of that
        // name earlier in the line is not taken for it.
        const std::size_t header = line.find("\"header\":");
        ASSERT_NE(header, std::string::npos);
        const std::size_t palette = line.find("\"palette\":", header);
        ASSERT_NE(palette, std::string::npos);
        const bool shown = bits <= 8;
        const std::string null = "\"palette\":null";
        // Compares the text at the key with a null value: a match is wanted exactly when the depth
        // is above 8.
        EXPECT_EQ(line.compare(palette, null.size(), null) == 0, !shown) << line;
        EXPECT_EQ(Csv(analysis).at("palette_colors").empty(), !shown);
    }
}

TEST(DataFormats, AFailureLineHoldsWhatWasRead) {
    // The example of docs/formats.md: a PNG file named as a bitmap, its 14 bytes read.
    BitmapAnalysis analysis{};
    analysis.path = "scans/x.bmp";
    analysis.failure = qbs::Failure::kNotABitmap;
    analysis.hasFileHeader = true;
    // The PNG signature and the bytes after it, read as little-endian fields: 89 50 is 0x5089, 4E
    // 47 0D 0A is 168642382, 1A 0A is 2586, 00 00 is 0, and 00 0D 49 48 is 1212747008.
    analysis.file = {0x5089, 168642382, 2586, 0, 1212747008};
    // The severity is null and not ok: no header was declared, so there is nothing to judge,
    // though the anomalies are still an empty list.
    EXPECT_EQ(Json(analysis),
              "{\"path\":\"scans/x.bmp\",\"status\":\"error\",\"error\":{\"kind\":\"not_a_bitmap\","
              "\"message\":\"Error: File is not a valid BMP file (magic number: 0x5089)\"},"
              "\"file_header\":{\"magic\":20617,\"file_size\":168642382,\"reserved1\":2586,"
              "\"reserved2\":0,\"pixel_data_offset\":1212747008},\"header\":null,\"decoded\":null,"
              "\"anomalies\":[],\"severity\":null,\"members\":null}\n");
    const auto cells = Csv(analysis);
    EXPECT_EQ(cells.at("status"), "error");
    EXPECT_EQ(cells.at("error"), "Error: File is not a valid BMP file (magic number: 0x5089)");
    EXPECT_EQ(cells.at("magic"), "20617");
    for (const char* column : {"width", "header_version", "decoded_status", "severity"}) {
        EXPECT_EQ(cells.at(column), "") << column;
    }
    // The JSON and CSV messages start with "Error: ", while the check line puts "failed: " in its
    // place.
    EXPECT_EQ(CheckLine(analysis),
              "scans/x.bmp: failed: File is not a valid BMP file (magic number: 0x5089)\n");
    // Even the most lenient threshold does not pass a file without a verdict.
    EXPECT_FALSE(qbs::PassesCheck(analysis, qbs::Severity::kError));
}

TEST(DataFormats, AFailedReportWithADeclaredHeaderHasAVerdict) {
    // A bitmap of a few pixels and a 12-byte header: the report's 40 bytes are not in the file.
    BitmapAnalysis analysis = Reported();
    // The report fails, but the declared header and the decoded pixels are still there, and the
    // verdict is taken from them. The status stays error while the severity is ok, so the two must
    // not be derived from each other.
    analysis.failure = qbs::Failure::kCannotReadInfoHeader;
    analysis.hasInfoHeader = false;
    analysis.declared.version = qbs::HeaderVersion::kCore;
    analysis.declared.size = 12;
    const std::string line = Json(analysis);
    EXPECT_NE(line.find("\"status\":\"error\",\"error\":{\"kind\":\"cannot_read_info_header\""),
              std::string::npos) << line;
    EXPECT_NE(line.find("\"header\":{\"version\":\"core\",\"size\":12,"), std::string::npos);
    EXPECT_NE(line.find("\"decoded\":{\"status\":\"complete\""), std::string::npos);
    // The report's header is left out of the line altogether, not written as null.
    EXPECT_EQ(line.find("\"info_header\":"), std::string::npos);
    EXPECT_NE(line.find("\"anomalies\":[],\"severity\":\"ok\",\"members\":null}"),
              std::string::npos);
    EXPECT_EQ(CheckLine(analysis), "a.bmp: ok\n");
    EXPECT_TRUE(qbs::PassesCheck(analysis, qbs::Severity::kWarning));
    auto cells = Csv(analysis);
    // The empty width is the report's column and the 3 is the declared header's, from the same
    // record.
    EXPECT_EQ((std::vector<std::string>{cells.at("status"), cells.at("width"),
                                        cells.at("header_version"), cells.at("header_width"),
                                        cells.at("decoded_status"), cells.at("severity")}),
              (std::vector<std::string>{"error", "", "core", "3", "complete", "ok"}));

    // The anomaly now decides the check line, which names its code and not the failure to read the
    // report's header.
    analysis.anomalies = Set({Anomaly::kPaletteTruncated});
    EXPECT_EQ(CheckLine(analysis), "a.bmp: error: palette_truncated\n");
    EXPECT_FALSE(qbs::PassesCheck(analysis));
}

TEST(DataFormats, AnArrayIsJudgedByTheBitmapsItHolds) {
    BitmapAnalysis array{};
    array.path = "x.bmp";
    array.failure = qbs::Failure::kNotABitmap;
    array.hasFileHeader = true;
    // The magic is stored low byte first, so 0x4142 is the letters BA, the mark of an OS/2 bitmap
    // array.
    array.file = {0x4142, 40, 0, 0, 0};
    array.isArray = true;
    // An array with no members has nothing to be judged by, so it falls back to its failure, as a
    // file that is no bitmap does.
    EXPECT_EQ(CheckLine(array),
              "x.bmp: failed: File is not a valid BMP file (magic number: 0x4142)\n");
    // An empty list says an array that holds nothing, and null says no array. CSV keeps the same
    // difference with 0 and an empty cell.
    EXPECT_NE(Json(array).find("\"anomalies\":[],\"severity\":null,\"members\":[]}"),
              std::string::npos);
    EXPECT_EQ(Csv(array).at("members"), "0");

    // Room for both members is taken before the loop adds them, and the test stops here if there
    // is none.
    ASSERT_TRUE(array.members.Reserve(2));
    for (const auto& member : {std::make_pair(14, Set({Anomaly::kRlePixelsUnset})),
                               std::make_pair(9014, Set({Anomaly::kReservedFieldsSet}))}) {
        BitmapAnalysis& added = array.members.Add();
        added = Reported();
        // A member is told apart by its offset and has no path of its own; the check below looks
        // for a stray path key.
        added.path = nullptr;
        added.offset = static_cast<uint64_t>(member.first);
        added.anomalies = member.second;
    }
    const std::string line = Json(array);
    // The array's own anomalies stay empty while its severity is the worst of its members'. A
    // reader who wants the codes in JSON has to look in each member.
    EXPECT_NE(line.find("\"anomalies\":[],\"severity\":\"warning\",\"members\":[{\"offset\":14,"
                        "\"header\":{\"version\":\"info\","),
              std::string::npos) << line;
    EXPECT_NE(line.find("\"rgba_xxh128\":null},\"anomalies\":[\"rle_pixels_unset\"],"
                        "\"severity\":\"warning\"},{\"offset\":9014,\"header\":"),
              std::string::npos) << line;
    EXPECT_NE(line.find("\"anomalies\":[\"reserved_fields_set\"],\"severity\":\"warning\"}]}\n"),
              std::string::npos) << line;
    // A member holds its header, picture and verdict alone.
    for (const char* key : {"\"path\"", "\"file_header\"", "\"glosses\"", "\"file_length\""}) {
        // Searches from the members key to the end of the line, because the array's own part does
        // hold some of these keys.
        EXPECT_EQ(line.find(key, line.find("\"members\"")), std::string::npos) << key;
    }
    // The codes of all members are joined into one set and written in the set's order:
    // reserved_fields_set comes first although the second member has it.
    EXPECT_EQ(CheckLine(array), "x.bmp: warning: reserved_fields_set, rle_pixels_unset\n");
    // Passes although the record still carries its failure: once there are members, only their
    // verdict counts.
    EXPECT_TRUE(qbs::PassesCheck(array));
    EXPECT_FALSE(qbs::PassesCheck(array, qbs::Severity::kWarning));
    const auto cells = Csv(array);
    EXPECT_EQ((std::vector<std::string>{cells.at("members"), cells.at("severity"),
                                        cells.at("anomalies"), cells.at("header_version")}),
              (std::vector<std::string>{"2", "warning", "", ""}));
    EXPECT_EQ(Csv(Reported()).at("members"), "");
    EXPECT_NE(Json(Reported()).find("\"severity\":\"ok\",\"members\":null}"), std::string::npos);
}

}  // namespace

#include "render/DataFormats.h"

#include <cmath>
#include <string>
#include <string_view>

#include "render/CsvField.h"
#include "render/JsonWriter.h"
#include "render/ShownName.h"
#include "report/ReportSections.h"

namespace qbs {
namespace {

const char* FailureKind(Failure failure) {
    switch (failure) {
        case Failure::kNone: return "";
        case Failure::kCannotOpen: return "cannot_open";
        case Failure::kCannotReadFileHeader: return "cannot_read_file_header";
        case Failure::kNotABitmap: return "not_a_bitmap";
        case Failure::kCannotReadInfoHeader: return "cannot_read_info_header";
    }
    return "";
}

// The error line of the text report without its newline: the same text in every rendering.
std::string ErrorMessage(const BitmapAnalysis& analysis) {
    ReportText line;
    WriteErrorLine(line, analysis);
    std::string message(line.data(), line.size());
    if (!message.empty() && message.back() == '\n') message.pop_back();
    return message;
}

// The report's own texts without their layout: a labelled line from column 28 to its newline, a
// compression piece without " (" and ")\n", a category without its newline.
std::string_view LabelledValue(const char* line) {
    std::string_view text(line);
    text.remove_prefix(27);
    text.remove_suffix(1);
    return text;
}

std::string_view CompressionName(uint32_t compression) {
    std::string_view piece(CompressionPiece(compression));
    return piece.substr(2, piece.size() - 4);
}

std::string_view WithoutNewline(const char* text) {
    std::string_view view(text);
    view.remove_suffix(1);
    return view;
}

void WriteFileHeader(JsonWriter& json, const FileHeader& file) {
    json.Key("file_header");
    json.Begin('{');
    json.Key("magic"); json.Unsigned(file.magic);
    json.Key("file_size"); json.Unsigned(file.fileSize);
    json.Key("reserved1"); json.Unsigned(file.reserved1);
    json.Key("reserved2"); json.Unsigned(file.reserved2);
    json.Key("pixel_data_offset"); json.Unsigned(file.pixelDataOffset);
    json.End('}');
}

void WriteInfoHeader(JsonWriter& json, const InfoHeader& info) {
    json.Key("info_header");
    json.Begin('{');
    json.Key("size"); json.Unsigned(info.headerSize);
    json.Key("width"); json.Signed(info.width);
    json.Key("height"); json.Signed(info.height);
    json.Key("planes"); json.Unsigned(info.colorPlanes);
    json.Key("bits_per_pixel"); json.Unsigned(info.bitsPerPixel);
    json.Key("compression"); json.Unsigned(info.compression);
    json.Key("image_size"); json.Unsigned(info.imageSize);
    json.Key("x_pixels_per_meter"); json.Signed(info.horizontalResolution);
    json.Key("y_pixels_per_meter"); json.Signed(info.verticalResolution);
    json.Key("colors_used"); json.Unsigned(info.colorsUsed);
    json.Key("important_colors"); json.Unsigned(info.importantColors);
    json.End('}');
}

// The glosses the header sections print beside the stored fields.
void WriteGlosses(JsonWriter& json, const BitmapAnalysis& analysis) {
    const HeaderFigures& figures = analysis.figures;
    const InfoHeader& info = analysis.info;
    json.Key("glosses");
    json.Begin('{');
    json.Key("file_size_kb"); json.Double(figures.fileSizeKilobytes);
    json.Key("compression_name"); json.String(CompressionName(info.compression));
    json.Key("image_size_kb");
    if (info.imageSize != 0) json.Double(figures.imageSizeKilobytes); else json.Null();
    json.Key("horizontal_dpi"); json.Double(figures.horizontalDpi);
    json.Key("vertical_dpi"); json.Double(figures.verticalDpi);
    json.Key("colors_in_palette");
    if (info.colorsUsed == 0 && analysis.hasPalette) json.Unsigned(analysis.palette.entries);
    else json.Null();
    json.Key("all_colors_important"); json.Bool(info.importantColors == 0);
    json.End('}');
}

void WriteImage(JsonWriter& json, const HeaderFigures& figures) {
    json.Key("image");
    json.Begin('{');
    json.Key("total_pixels"); json.Unsigned(figures.totalPixels);
    json.Key("megapixels"); json.Double(figures.megapixels);
    json.Key("aspect_ratio"); json.Double(figures.aspectRatio);
    json.Key("aspect_width"); json.Signed(figures.aspectWidth);
    json.Key("aspect_height"); json.Signed(figures.aspectHeight);
    json.Key("top_down"); json.Bool(figures.topDown);
    json.End('}');
}

void WriteColorDepth(JsonWriter& json, const BitmapAnalysis& analysis) {
    const HeaderFigures& figures = analysis.figures;
    const ColorTypeLines* lines = FindColorTypeLines(analysis.info.bitsPerPixel);
    json.Key("color_depth");
    json.Begin('{');
    json.Key("bytes_per_pixel"); json.Unsigned(figures.bytesPerPixel);
    json.Key("color_type");
    if (lines != nullptr) json.String(LabelledValue(lines->colorType)); else json.Null();
    json.Key("max_colors");
    if (lines != nullptr) json.String(LabelledValue(lines->maxColors)); else json.Null();
    json.Key("row_size"); json.Unsigned(figures.rowSize);
    json.Key("calculated_image_size"); json.Unsigned(figures.calculatedImageSize);
    json.Key("calculated_image_size_kb"); json.Double(figures.calculatedImageSizeKilobytes);
    json.End('}');
}

void WritePalette(JsonWriter& json, const BitmapAnalysis& analysis) {
    json.Key("palette");
    if (!analysis.hasPalette) return json.Null();
    const PaletteFacts& palette = analysis.palette;
    json.Begin('{');
    json.Key("entries"); json.Unsigned(palette.entries);
    json.Key("size_bytes"); json.Unsigned(analysis.figures.paletteBytes);
    json.Key("read"); json.Unsigned(palette.read);
    json.Key("listed");
    json.Begin('[');
    // The report lists the entries only when the read returned some.
    for (uint32_t i = 0; palette.read != 0 && i < palette.listed; ++i) {
        const PaletteEntry& entry = palette.list[i];
        json.Begin('{');
        json.Key("red"); json.Unsigned(entry.red);
        json.Key("green"); json.Unsigned(entry.green);
        json.Key("blue"); json.Unsigned(entry.blue);
        json.Key("hex"); json.HexCode(entry.red, entry.green, entry.blue);
        json.Key("brightness"); json.Double(entry.brightness);
        json.End('}');
    }
    json.End(']');
    json.End('}');
}

void WritePixelData(JsonWriter& json, const BitmapAnalysis& analysis) {
    json.Key("pixel_data");
    json.Begin('{');
    json.Key("offset"); json.Unsigned(analysis.file.pixelDataOffset);
    json.Key("remaining_file_size"); json.Unsigned(analysis.figures.pixelDataBytes);
    json.End('}');
}

void WriteRange(JsonWriter& json, const char* key, uint8_t minimum, uint8_t maximum) {
    json.Key(key);
    json.Begin('[');
    json.Unsigned(minimum);
    json.Unsigned(maximum);
    json.End(']');
}

void WriteSample(JsonWriter& json, const SampleFacts& sample) {
    json.Key("sample");
    if (!sample.taken) return json.Null();
    json.Begin('{');
    json.Key("pixels"); json.Unsigned(sample.pixels);
    json.Key("average_rgb"); json.HexCode(sample.codeRed, sample.codeGreen, sample.codeBlue);
    json.Key("average_red"); json.Double(sample.averageRed);
    json.Key("average_green"); json.Double(sample.averageGreen);
    json.Key("average_blue"); json.Double(sample.averageBlue);
    WriteRange(json, "red_range", sample.minimumRed, sample.maximumRed);
    WriteRange(json, "green_range", sample.minimumGreen, sample.maximumGreen);
    WriteRange(json, "blue_range", sample.minimumBlue, sample.maximumBlue);
    json.Key("brightness"); json.Double(sample.averageBrightness);
    json.Key("saturation"); json.Double(sample.averageSaturation);
    json.Key("brightness_category"); json.String(WithoutNewline(sample.brightnessCategory));
    json.Key("color_category"); json.String(WithoutNewline(sample.colorCategory));
    json.End('}');
}

void WriteStructure(JsonWriter& json, const BitmapAnalysis& analysis) {
    const HeaderFigures& figures = analysis.figures;
    json.Key("structure");
    json.Begin('{');
    json.Key("file_header_bytes"); json.Unsigned(kFileHeaderBytes);
    json.Key("info_header_bytes"); json.Unsigned(analysis.info.headerSize);
    json.Key("palette_bytes"); json.Unsigned(figures.paletteBytes);
    json.Key("pixel_data_bytes"); json.Unsigned(figures.pixelDataBytes);
    json.Key("pixel_data_kb"); json.Double(figures.pixelDataKilobytes);
    json.Key("total_file_size"); json.Unsigned(analysis.file.fileSize);
    json.Key("total_file_size_kb"); json.Double(figures.fileSizeKilobytes);
    json.End('}');
}

template <typename Each>
void ForEachAnomaly(AnomalySet anomalies, Each each) {
    for (uint32_t i = 0; i < kAnomalyCount; ++i) {
        const Anomaly anomaly = static_cast<Anomaly>(i);
        if (Contains(anomalies, anomaly)) each(AnomalyCode(anomaly));
    }
}

}  // namespace

bool PassesCheck(const BitmapAnalysis& analysis) {
    return analysis.failure == Failure::kNone && analysis.anomalies == 0;
}

void WriteJsonLine(ReportText& out, const BitmapAnalysis& analysis) {
    JsonWriter json(out);
    json.Begin('{');
    json.Key("path");
    json.String(analysis.path != nullptr ? analysis.path : "");
    const bool ok = analysis.failure == Failure::kNone;
    json.Key("status"); json.String(ok ? "ok" : "error");
    json.Key("error");
    if (ok) {
        json.Null();
    } else {
        json.Begin('{');
        json.Key("kind"); json.String(FailureKind(analysis.failure));
        json.Key("message"); json.String(ErrorMessage(analysis));
        json.End('}');
    }
    if (analysis.hasFileHeader) WriteFileHeader(json, analysis.file);
    if (ok) {
        WriteInfoHeader(json, analysis.info);
        WriteGlosses(json, analysis);
        WriteImage(json, analysis.figures);
        WriteColorDepth(json, analysis);
        WritePalette(json, analysis);
        WritePixelData(json, analysis);
        WriteSample(json, analysis.sample);
        WriteStructure(json, analysis);
        json.Key("file_length");
        if (analysis.lengthKnown) json.Unsigned(analysis.length); else json.Null();
    }
    json.Key("anomalies");
    json.Begin('[');
    ForEachAnomaly(analysis.anomalies, [&json](const char* code) { json.String(code); });
    json.End(']');
    json.End('}');
    out.Append("\n", 1);
}

void WriteCsvHeader(ReportText& out) {
    out.Put("path,status,error,file_size,width,height,bits_per_pixel,compression,colors_used,"
            "sample_pixels,average_red,average_green,average_blue,brightness,saturation,"
            "brightness_category,color_category,anomalies,"
            "magic,reserved1,reserved2,pixel_data_offset,info_header_size,planes,image_size,"
            "x_pixels_per_meter,y_pixels_per_meter,important_colors,compression_name,total_pixels,"
            "megapixels,aspect_ratio,top_down,bytes_per_pixel,row_size,calculated_image_size,"
            "palette_entries,palette_bytes,pixel_data_bytes,average_rgb,red_min,red_max,"
            "green_min,green_max,blue_min,blue_max,file_length\r\n");
}

void WriteCsvRow(ReportText& out, const BitmapAnalysis& analysis) {
    const bool ok = analysis.failure == Failure::kNone;
    const InfoHeader& info = analysis.info;
    const FileHeader& file = analysis.file;
    const HeaderFigures& figures = analysis.figures;
    const SampleFacts& sample = analysis.sample;
    const bool taken = ok && sample.taken;
    // Each cell follows a comma but the first; an empty cell is a value that does not exist.
    bool first = true;
    const auto next = [&]() {
        if (!first) out.Append(",", 1);
        first = false;
    };
    const auto text = [&](std::string_view value) { next(); AppendCsvField(out, value); };
    const auto number = [&](bool exists, uint64_t value) {
        next();
        if (exists) out.Print("%llu", static_cast<unsigned long long>(value));
    };
    const auto signedNumber = [&](bool exists, int64_t value) {
        next();
        if (exists) out.Print("%lld", static_cast<long long>(value));
    };
    const auto real = [&](bool exists, double value) {
        next();
        if (exists && std::isfinite(value)) AppendDouble(out, value);
    };

    text(analysis.path != nullptr ? analysis.path : "");
    text(ok ? "ok" : "error");
    text(ok ? std::string() : ErrorMessage(analysis));
    number(analysis.hasFileHeader, file.fileSize);
    signedNumber(ok, info.width);
    signedNumber(ok, info.height);
    number(ok, info.bitsPerPixel);
    number(ok, info.compression);
    number(ok, info.colorsUsed);
    number(taken, sample.pixels);
    real(taken, sample.averageRed);
    real(taken, sample.averageGreen);
    real(taken, sample.averageBlue);
    real(taken, sample.averageBrightness);
    real(taken, sample.averageSaturation);
    text(taken ? WithoutNewline(sample.brightnessCategory) : "");
    text(taken ? WithoutNewline(sample.colorCategory) : "");
    std::string codes;
    ForEachAnomaly(analysis.anomalies, [&codes](const char* code) {
        if (!codes.empty()) codes += ';';
        codes += code;
    });
    text(codes);

    number(analysis.hasFileHeader, file.magic);
    number(analysis.hasFileHeader, file.reserved1);
    number(analysis.hasFileHeader, file.reserved2);
    number(analysis.hasFileHeader, file.pixelDataOffset);
    number(ok, info.headerSize);
    number(ok, info.colorPlanes);
    number(ok, info.imageSize);
    signedNumber(ok, info.horizontalResolution);
    signedNumber(ok, info.verticalResolution);
    number(ok, info.importantColors);
    text(ok ? CompressionName(info.compression) : "");
    number(ok, figures.totalPixels);
    real(ok, figures.megapixels);
    real(ok, figures.aspectRatio);
    text(!ok ? "" : figures.topDown ? "true" : "false");
    number(ok, figures.bytesPerPixel);
    number(ok, figures.rowSize);
    number(ok, figures.calculatedImageSize);
    number(ok && analysis.hasPalette, analysis.palette.entries);
    number(ok, figures.paletteBytes);
    number(ok, figures.pixelDataBytes);
    next();
    if (taken) out.Print("#%02X%02X%02X", unsigned{sample.codeRed}, unsigned{sample.codeGreen},
                         unsigned{sample.codeBlue});
    number(taken, sample.minimumRed);
    number(taken, sample.maximumRed);
    number(taken, sample.minimumGreen);
    number(taken, sample.maximumGreen);
    number(taken, sample.minimumBlue);
    number(taken, sample.maximumBlue);
    number(ok && analysis.lengthKnown, analysis.length);
    out.Append("\r\n", 2);
}

void WriteCheckLine(ReportText& out, const BitmapAnalysis& analysis) {
    // One line per bitmap, whatever its name holds.
    const std::string path = ShownName(analysis.path != nullptr ? analysis.path : "");
    out.Append(path.data(), path.size());
    if (analysis.failure != Failure::kNone) {
        out.Put(": error: ");
        const std::string message = ErrorMessage(analysis);
        out.Append(message.data(), message.size());
    } else if (analysis.anomalies == 0) {
        out.Put(": ok");
    } else {
        const char* separator = ": ";
        ForEachAnomaly(analysis.anomalies, [&](const char* code) {
            out.Put(separator);
            out.Put(code);
            separator = ", ";
        });
    }
    out.Append("\n", 1);
}

}  // namespace qbs

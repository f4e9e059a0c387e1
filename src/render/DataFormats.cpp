#include "render/DataFormats.h"

#include <cmath>
#include <string_view>

#include "render/CsvField.h"
#include "render/JsonWriter.h"
#include "render/ShownName.h"
#include "report/FailureReason.h"
#include "report/ReportSections.h"

namespace qbs {
namespace {

// The error line of the text report without its newline, written into line: the same text in
// every rendering. The renderings take no memory that cannot fail softly, so that the library
// never aborts: a line that memory ran out for fails out, the rendering it goes into.
std::string_view ErrorMessage(const BitmapAnalysis& analysis, ReportText& line, ReportText& out) {
    WriteErrorLine(line, analysis);
    if (line.failed()) out.MarkFailed();
    std::string_view message(line.data(), line.size());
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    return message;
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

void WriteMasks(JsonWriter& json, const DeclaredHeader& header) {
    json.Key("masks");
    if (header.maskSource == MaskSource::kNone) return json.Null();
    json.Begin('{');
    json.Key("source"); json.String(MaskSourceName(header.maskSource));
    json.Key("red"); json.Unsigned(header.masks.red);
    json.Key("green"); json.Unsigned(header.masks.green);
    json.Key("blue"); json.Unsigned(header.masks.blue);
    json.Key("alpha"); json.Unsigned(header.masks.alpha);
    json.End('}');
}

void WriteDeclaredPalette(JsonWriter& json, const DeclaredHeader& header) {
    json.Key("palette");
    if (header.bitsPerPixel > 8) return json.Null();
    json.Begin('{');
    json.Key("offset"); json.Unsigned(header.headersEnd);
    json.Key("entry_bytes"); json.Unsigned(header.paletteEntryBytes);
    json.Key("declared_colors"); json.Unsigned(header.paletteDeclaredColors);
    json.Key("colors"); json.Unsigned(header.paletteColors);
    json.End('}');
}

void WriteV4Fields(JsonWriter& json, const DeclaredHeader& header) {
    json.Key("v4");
    if ((header.version != HeaderVersion::kV4 && header.version != HeaderVersion::kV5) ||
        header.streamed) {
        return json.Null();
    }
    json.Begin('{');
    json.Key("color_space_type"); json.Unsigned(header.colorSpaceType);
    json.Key("endpoints");
    json.Begin('[');
    for (const CieXyz& endpoint : header.endpoints) {
        json.Begin('[');
        json.Signed(endpoint.x);
        json.Signed(endpoint.y);
        json.Signed(endpoint.z);
        json.End(']');
    }
    json.End(']');
    json.Key("gamma");
    json.Begin('[');
    json.Unsigned(header.gammaRed);
    json.Unsigned(header.gammaGreen);
    json.Unsigned(header.gammaBlue);
    json.End(']');
    json.End('}');
}

void WriteV5Fields(JsonWriter& json, const DeclaredHeader& header) {
    json.Key("v5");
    if (header.version != HeaderVersion::kV5 || header.streamed) return json.Null();
    json.Begin('{');
    json.Key("intent"); json.Unsigned(header.intent);
    json.Key("profile_offset"); json.Unsigned(header.profileOffset);
    json.Key("profile_size"); json.Unsigned(header.profileSize);
    json.End('}');
}

void WriteDeclaredHeader(JsonWriter& json, const BitmapAnalysis& analysis) {
    json.Key("header");
    if (!analysis.hasDeclaredHeader) return json.Null();
    const DeclaredHeader& header = analysis.declared;
    json.Begin('{');
    json.Key("version"); json.String(HeaderVersionName(header.version));
    json.Key("size"); json.Unsigned(header.size);
    json.Key("width"); json.Signed(header.width);
    json.Key("height"); json.Signed(header.height);
    json.Key("planes"); json.Unsigned(header.planes);
    json.Key("bits_per_pixel"); json.Unsigned(header.bitsPerPixel);
    json.Key("compression"); json.Unsigned(header.compression);
    json.Key("image_size"); json.Unsigned(header.imageSize);
    json.Key("x_pixels_per_meter"); json.Signed(header.xPixelsPerMeter);
    json.Key("y_pixels_per_meter"); json.Signed(header.yPixelsPerMeter);
    json.Key("colors_used"); json.Unsigned(header.colorsUsed);
    json.Key("important_colors"); json.Unsigned(header.importantColors);
    WriteDeclaredPalette(json, header);
    WriteMasks(json, header);
    WriteV4Fields(json, header);
    WriteV5Fields(json, header);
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
    const ColorDepthGloss* gloss = FindColorDepthGloss(analysis.info.bitsPerPixel);
    json.Key("color_depth");
    json.Begin('{');
    json.Key("bytes_per_pixel"); json.Unsigned(figures.bytesPerPixel);
    json.Key("color_type");
    if (gloss != nullptr) json.String(gloss->colorType); else json.Null();
    json.Key("max_colors");
    if (gloss != nullptr) json.String(gloss->maxColors); else json.Null();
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
    json.Key("brightness_category"); json.String(sample.brightnessCategory);
    json.Key("color_category"); json.String(sample.colorCategory);
    json.End('}');
}

// XXH3-128 as 32 lower-case hex digits, the high 64 bits first.
struct HashDigits {
    explicit HashDigits(const DecodedFacts& facts) {
        static const char kHex[] = "0123456789abcdef";
        for (int i = 0; i < 16; ++i) {
            const int shift = 60 - 4 * i;
            digits[i] = kHex[(facts.hashHigh >> shift) & 0xF];
            digits[16 + i] = kHex[(facts.hashLow >> shift) & 0xF];
        }
    }
    std::string_view view() const { return std::string_view(digits, sizeof digits); }
    char digits[32];
};

// Without decoding (--headers-only) every value is null; the report's failure makes the whole
// object null instead.
void WriteDecoded(JsonWriter& json, const BitmapAnalysis& analysis) {
    const DecodedFacts& facts = analysis.decoded;
    const bool known = analysis.hasDecoded;
    const bool averaged = known && facts.pixelsSet > 0;
    const auto count = [&](const char* key, uint64_t value) {
        json.Key(key);
        if (known) json.Unsigned(value); else json.Null();
    };
    const auto average = [&](const char* key, double value) {
        json.Key(key);
        if (averaged) json.Double(value); else json.Null();
    };
    json.Key("decoded");
    json.Begin('{');
    json.Key("status");
    if (known) json.String(DecodeStatusName(facts.status)); else json.Null();
    json.Key("reason");
    if (known && facts.reason != nullptr) json.String(facts.reason); else json.Null();
    count("pixels_set", facts.pixelsSet);
    count("pixels_unset", facts.pixelsUnset);
    count("distinct_colors", facts.distinctColors);
    json.Key("alpha_used");
    if (known) json.Bool(facts.alphaUsed); else json.Null();
    average("average_red", facts.averageRed);
    average("average_green", facts.averageGreen);
    average("average_blue", facts.averageBlue);
    average("average_alpha", facts.averageAlpha);
    json.Key("rgba_xxh128");
    if (known && facts.hashed) json.String(HashDigits(facts).view()); else json.Null();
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

bool PassesCheck(const BitmapAnalysis& analysis, Severity failOn) {
    return analysis.failure == Failure::kNone && WorstSeverity(analysis.anomalies) < failOn;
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
        ReportText line;
        json.Key("kind"); json.String(FailureKindName(analysis.failure));
        json.Key("message"); json.String(ErrorMessage(analysis, line, out));
        json.End('}');
    }
    if (analysis.hasFileHeader) WriteFileHeader(json, analysis.file);
    if (ok) {
        WriteInfoHeader(json, analysis.info);
        WriteDeclaredHeader(json, analysis);
        WriteGlosses(json, analysis);
        WriteImage(json, analysis.figures);
        WriteColorDepth(json, analysis);
        WritePalette(json, analysis);
        WritePixelData(json, analysis);
        WriteSample(json, analysis.sample);
        WriteDecoded(json, analysis);
        WriteStructure(json, analysis);
        json.Key("file_length");
        if (analysis.lengthKnown) json.Unsigned(analysis.length); else json.Null();
    }
    if (!ok) {
        json.Key("decoded");
        json.Null();
    }
    json.Key("anomalies");
    json.Begin('[');
    ForEachAnomaly(analysis.anomalies, [&json](const char* code) { json.String(code); });
    json.End(']');
    json.Key("severity");
    if (ok) json.String(SeverityName(WorstSeverity(analysis.anomalies))); else json.Null();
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
            "green_min,green_max,blue_min,blue_max,file_length,"
            "severity,header_version,header_width,header_height,header_planes,"
            "header_bits_per_pixel,header_compression,palette_colors,red_mask,green_mask,"
            "blue_mask,alpha_mask,color_space_type,intent,profile_offset,profile_size,"
            "decoded_status,decoded_reason,pixels_set,pixels_unset,distinct_colors,alpha_used,"
            "decoded_average_red,decoded_average_green,decoded_average_blue,"
            "decoded_average_alpha,rgba_xxh128\r\n");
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
    ReportText line;
    text(ok ? std::string_view("") : ErrorMessage(analysis, line, out));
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
    text(taken ? sample.brightnessCategory : "");
    text(taken ? sample.colorCategory : "");
    ReportText codes;
    ForEachAnomaly(analysis.anomalies, [&codes](const char* code) {
        if (codes.size() != 0) codes.Append(";", 1);
        codes.Put(code);
    });
    if (codes.failed()) out.MarkFailed();
    text(std::string_view(codes.data(), codes.size()));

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

    const DeclaredHeader& header = analysis.declared;
    const bool declared = ok && analysis.hasDeclaredHeader;
    const bool masked = declared && header.maskSource != MaskSource::kNone;
    const bool v4 = declared && !header.streamed &&
                    (header.version == HeaderVersion::kV4 || header.version == HeaderVersion::kV5);
    const bool v5 = declared && !header.streamed && header.version == HeaderVersion::kV5;
    text(ok ? SeverityName(WorstSeverity(analysis.anomalies)) : "");
    text(declared ? HeaderVersionName(header.version) : "");
    signedNumber(declared, header.width);
    signedNumber(declared, header.height);
    number(declared, header.planes);
    number(declared, header.bitsPerPixel);
    number(declared, header.compression);
    number(declared && header.bitsPerPixel <= 8, header.paletteColors);
    number(masked, header.masks.red);
    number(masked, header.masks.green);
    number(masked, header.masks.blue);
    number(masked, header.masks.alpha);
    number(v4, header.colorSpaceType);
    number(v5, header.intent);
    number(v5, header.profileOffset);
    number(v5, header.profileSize);

    const DecodedFacts& facts = analysis.decoded;
    const bool decoded = ok && analysis.hasDecoded;
    const bool averaged = decoded && facts.pixelsSet > 0;
    text(decoded ? DecodeStatusName(facts.status) : "");
    text(decoded && facts.reason != nullptr ? facts.reason : "");
    number(decoded, facts.pixelsSet);
    number(decoded, facts.pixelsUnset);
    number(decoded, facts.distinctColors);
    text(!decoded ? "" : facts.alphaUsed ? "true" : "false");
    real(averaged, facts.averageRed);
    real(averaged, facts.averageGreen);
    real(averaged, facts.averageBlue);
    real(averaged, facts.averageAlpha);
    next();
    if (decoded && facts.hashed) out.Append(HashDigits(facts).digits, 32);
    out.Append("\r\n", 2);
}

void WriteCheckLine(ReportText& out, const BitmapAnalysis& analysis) {
    AppendShownName(out, analysis.path != nullptr ? analysis.path : "");
    if (analysis.failure != Failure::kNone) {
        out.Put(": failed: ");
        ReportText reason;
        AppendFailureReason(reason, analysis);
        if (reason.failed()) out.MarkFailed();
        AppendShownName(out, std::string_view(reason.data(), reason.size()));
    } else if (analysis.anomalies == 0) {
        out.Put(": ok");
    } else {
        out.Put(": ");
        out.Put(SeverityName(WorstSeverity(analysis.anomalies)));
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

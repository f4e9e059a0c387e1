// FILE HEADER, INFO HEADER, IMAGE CHARACTERISTICS and COLOR DEPTH sections: the header fields as
// stored, with their glosses. Labels are padded so that every value starts in column 28.
#include <cmath>

#include "report/ReportSections.h"

namespace qbs {
namespace {

// A resolution in pixels per meter, shown in dots per inch (signed: negative stays negative).
double DotsPerInch(int32_t pixelsPerMeter) { return static_cast<double>(pixelsPerMeter) * 0.0254; }

const char* CompressionName(uint32_t compression) {
    switch (compression) {
        case 0: return " (BI_RGB - No Compression)\n";
        case 1: return " (BI_RLE8 - RLE 8-bit)\n";
        case 2: return " (BI_RLE4 - RLE 4-bit)\n";
        case 3: return " (BI_BITFIELDS - Bitfields)\n";
        case 4: return " (BI_JPEG - JPEG)\n";
        case 5: return " (BI_PNG - PNG)\n";
        default: return " (Unknown)\n";
    }
}

}  // namespace

void WriteFileHeaderSection(std::FILE* report, const FileHeader& file) {
    std::fputs("\n--- FILE HEADER INFORMATION ---\n", report);
    std::fprintf(report, "Magic Number:              0x%04X (BM)\n", unsigned{file.magic});
    std::fprintf(report, "File Size:                 %u bytes (%.2f KB)\n", file.fileSize,
                 Kilobytes(file.fileSize));
    std::fprintf(report, "Reserved Field 1:          0x%04X\n", unsigned{file.reserved1});
    std::fprintf(report, "Reserved Field 2:          0x%04X\n", unsigned{file.reserved2});
    std::fprintf(report, "Pixel Data Offset:         %u bytes\n", file.pixelDataOffset);
}

void WriteInfoHeaderSection(std::FILE* report, const InfoHeader& info) {
    std::fputs("\n--- INFO HEADER INFORMATION ---\n", report);
    std::fprintf(report, "Info Header Size:          %u bytes\n", info.headerSize);
    std::fprintf(report, "Image Width:               %d pixels\n", info.width);
    std::fprintf(report, "Image Height:              %d pixels\n", info.height);
    std::fprintf(report, "Number of Color Planes:    %u\n", unsigned{info.colorPlanes});
    std::fprintf(report, "Bits Per Pixel:            %u\n", unsigned{info.bitsPerPixel});

    std::fprintf(report, "Compression Method:        %u", info.compression);
    std::fputs(CompressionName(info.compression), report);

    std::fprintf(report, "Image Size (raw):          %u bytes", info.imageSize);
    if (info.imageSize != 0) {
        std::fprintf(report, " (%.2f KB)", Kilobytes(info.imageSize));
    } else {
        std::fputs(" (0 - compressed or can be calculated)", report);
    }
    std::fputs("\n", report);

    std::fprintf(report, "Horizontal Resolution:     %d pixels/meter (%.2f DPI)\n",
                 info.horizontalResolution, DotsPerInch(info.horizontalResolution));
    std::fprintf(report, "Vertical Resolution:       %d pixels/meter (%.2f DPI)\n",
                 info.verticalResolution, DotsPerInch(info.verticalResolution));

    std::fprintf(report, "Colors Used:               %u", info.colorsUsed);
    if (info.colorsUsed == 0 && HasPalette(info)) {
        std::fprintf(report, " (All %u colors in palette)", PaletteEntryCount(info));
    }
    std::fputs("\n", report);

    std::fprintf(report, "Important Colors:          %u", info.importantColors);
    if (info.importantColors == 0) std::fputs(" (All colors are important)", report);
    std::fputs("\n", report);
}

void WriteImageCharacteristicsSection(std::FILE* report, const InfoHeader& info) {
    const uint32_t totalPixels = TotalPixels(info);
    // The magnitudes are converted as signed values: a stored -2^31 stays negative here.
    const int32_t width = static_cast<int32_t>(AbsoluteWidth(info));
    const int32_t height = static_cast<int32_t>(AbsoluteHeight(info));
    double aspectRatio = static_cast<double>(width) / static_cast<double>(height);
    // 0/0 yields a NaN whose sign bit differs between processors, and some C libraries print it;
    // a NaN is always shown unsigned so that the report reads the same everywhere.
    if (std::isnan(aspectRatio)) aspectRatio = std::fabs(aspectRatio);

    std::fputs("\n--- IMAGE CHARACTERISTICS ---\n", report);
    std::fprintf(report, "Total Pixels:              %u (%.2f Megapixels)\n", totalPixels,
                 static_cast<double>(totalPixels) * 1e-6);
    std::fprintf(report, "Aspect Ratio:              %.4f (%d:%d)\n", aspectRatio, width, height);
    std::fprintf(report, "Image Top-Down:            %s\n", info.height < 0 ? "Yes" : "No");
}

void WriteColorDepthSection(std::FILE* report, const InfoHeader& info) {
    const uint32_t rowSize = RowSize(info);
    const uint32_t imageSize = rowSize * AbsoluteHeight(info);

    std::fputs("\n--- COLOR DEPTH INFORMATION ---\n", report);
    std::fprintf(report, "Bits Per Pixel:            %u\n", unsigned{info.bitsPerPixel});
    std::fprintf(report, "Bytes Per Pixel:           %u\n", BytesPerPixel(info));
    switch (info.bitsPerPixel) {
        case 1:
            std::fputs("Color Type:                1-bit Monochrome (2 colors)\n", report);
            std::fputs("Max Colors:                2\n", report);
            break;
        case 4:
            std::fputs("Color Type:                4-bit Indexed (16 colors)\n", report);
            std::fputs("Max Colors:                16\n", report);
            break;
        case 8:
            std::fputs("Color Type:                8-bit Indexed (256 colors)\n", report);
            std::fputs("Max Colors:                256\n", report);
            break;
        case 24:
            std::fputs("Color Type:                24-bit RGB\n", report);
            std::fputs("Max Colors:                16,777,216 (24-bit True Color)\n", report);
            break;
        case 32:
            std::fputs("Color Type:                32-bit ARGB (with Alpha Channel)\n", report);
            std::fputs("Max Colors:                4,294,967,296 (32-bit with transparency)\n",
                       report);
            break;
        default:
            break;
    }
    std::fprintf(report, "Row Size (padded):         %u bytes\n", rowSize);
    std::fprintf(report, "Calculated Image Size:     %u bytes (%.2f KB)\n", imageSize,
                 Kilobytes(imageSize));
}

}  // namespace qbs

// FILE HEADER, INFO HEADER, IMAGE CHARACTERISTICS and COLOR DEPTH sections: the header fields as
// stored, with their glosses. Labels are padded so that every value starts in column 28.
#include <cmath>

#include "report/ReportSections.h"

namespace qbs {
namespace {

// A resolution in pixels per meter, shown in dots per inch (signed: negative stays negative).
double DotsPerInch(int32_t pixelsPerMeter) { return static_cast<double>(pixelsPerMeter) * 0.0254; }

}  // namespace

// Works from the two headers alone and reads no stream, so the figures describe what the headers
// state, not what the file really holds.
HeaderFigures ComputeHeaderFigures(const FileHeader& file, const InfoHeader& info) {
    HeaderFigures figures{};
    figures.fileSizeKilobytes = Kilobytes(file.fileSize);
    figures.imageSizeKilobytes = Kilobytes(info.imageSize);
    // For example, 2835 pixels per meter times 0.0254 is 72.009, shown as 72.01 DPI.
    figures.horizontalDpi = DotsPerInch(info.horizontalResolution);
    figures.verticalDpi = DotsPerInch(info.verticalResolution);
    figures.totalPixels = TotalPixels(info);
    // A 1920 x 1080 bitmap has 2,073,600 pixels, which gives 2.0736 and prints as 2.07.
    figures.megapixels = static_cast<double>(figures.totalPixels) * 1e-6;
    figures.aspectWidth = AsSigned32(AbsoluteWidth(info));
    figures.aspectHeight = AsSigned32(AbsoluteHeight(info));
    // Both sides are converted before dividing. Integer division would turn 1920/1080 into 1 and
    // would be undefined for a height of 0, where the double division gives an infinity or a NaN.
    figures.aspectRatio =
        static_cast<double>(figures.aspectWidth) / static_cast<double>(figures.aspectHeight);
    // 0/0 yields a NaN whose sign bit differs between processors, and some C libraries print it;
    // a NaN is always kept unsigned so that the report reads the same everywhere.
    if (std::isnan(figures.aspectRatio)) figures.aspectRatio = std::fabs(figures.aspectRatio);
    // Taken from the stored height, because the absolute height above has lost the sign: -480 is
    // top-down, while 480 and 0 are not.
    figures.topDown = info.height < 0;
    figures.bytesPerPixel = BytesPerPixel(info);
    figures.rowSize = RowSize(info);
    // The absolute height gives a top-down bitmap the same size as a bottom-up one. The product is
    // kept to 32 bits: a row size of 65536 with 65536 rows wraps to 0.
    figures.calculatedImageSize = WrappingMultiply(figures.rowSize, AbsoluteHeight(info));
    figures.calculatedImageSizeKilobytes = Kilobytes(figures.calculatedImageSize);
    figures.paletteBytes = HasPalette(info) ? PaletteBytes(info) : 0u;
    // Uses the file size stored in the header, not the measured length. A stored size of 50 with
    // an offset of 54 wraps to 4294967292.
    figures.pixelDataBytes = PixelDataBytes(file);
    figures.pixelDataKilobytes = Kilobytes(figures.pixelDataBytes);
    return figures;
}

void WriteFileHeaderSection(ReportText& report, const BitmapAnalysis& analysis) {
    const FileHeader& file = analysis.file;
    report.Put("\n--- FILE HEADER INFORMATION ---\n");
    // The "(BM)" is fixed text. It holds because the sections are written only after the magic has
    // matched.
    report.Print("Magic Number:              0x%04X (BM)\n", unsigned{file.magic});
    report.Print("File Size:                 %u bytes (%.2f KB)\n", file.fileSize,
                 analysis.figures.fileSizeKilobytes);
    report.Print("Reserved Field 1:          0x%04X\n", unsigned{file.reserved1});
    report.Print("Reserved Field 2:          0x%04X\n", unsigned{file.reserved2});
    report.Print("Pixel Data Offset:         %u bytes\n", file.pixelDataOffset);
}

// Width, height and the resolutions are printed as signed, so a top-down bitmap shows its height
// with the minus sign. The other fields are unsigned and must keep %u.
void WriteInfoHeaderSection(ReportText& report, const BitmapAnalysis& analysis) {
    const InfoHeader& info = analysis.info;
    const HeaderFigures& figures = analysis.figures;
    report.Put("\n--- INFO HEADER INFORMATION ---\n");
    report.Print("Info Header Size:          %u bytes\n", info.headerSize);
    report.Print("Image Width:               %d pixels\n", info.width);
    report.Print("Image Height:              %d pixels\n", info.height);
    report.Print("Number of Color Planes:    %u\n", unsigned{info.colorPlanes});
    report.Print("Bits Per Pixel:            %u\n", unsigned{info.bitsPerPixel});

    report.Print("Compression Method:        %u (", info.compression);
    report.Put(CompressionName(info.compression));
    report.Put(")\n");

    report.Print("Image Size (raw):          %u bytes", info.imageSize);
    // The stored size alone picks the text; the compression method is not consulted. A size of 0
    // gets the note instead of a kilobyte figure.
    if (info.imageSize != 0) {
        report.Print(" (%.2f KB)", figures.imageSizeKilobytes);
    } else {
        report.Put(" (0 - compressed or can be calculated)");
    }
    report.Put("\n");

    report.Print("Horizontal Resolution:     %d pixels/meter (%.2f DPI)\n",
                 info.horizontalResolution, figures.horizontalDpi);
    report.Print("Vertical Resolution:       %d pixels/meter (%.2f DPI)\n", info.verticalResolution,
                 figures.verticalDpi);

    report.Print("Colors Used:               %u", info.colorsUsed);
    // The palette's entry count has meaning only with hasPalette. A 24-bit bitmap that stores 0
    // here prints the bare 0.
    if (info.colorsUsed == 0 && analysis.hasPalette) {
        report.Print(" (All %u colors in palette)", analysis.palette.entries);
    }
    report.Put("\n");

    report.Print("Important Colors:          %u", info.importantColors);
    // Unlike the colors used, this note does not depend on a palette, so a 24-bit bitmap gets it
    // too.
    if (info.importantColors == 0) report.Put(" (All colors are important)");
    report.Put("\n");
}

void WriteImageCharacteristicsSection(ReportText& report, const BitmapAnalysis& analysis) {
    const HeaderFigures& figures = analysis.figures;
    report.Put("\n--- IMAGE CHARACTERISTICS ---\n");
    report.Print("Total Pixels:              %u (%.2f Megapixels)\n", figures.totalPixels,
                 figures.megapixels);
    // The pair in parentheses is the absolute size, not reduced to lowest terms: 1920 x 1080
    // prints 1.7778 (1920:1080).
    report.Print("Aspect Ratio:              %.4f (%d:%d)\n", figures.aspectRatio,
                 figures.aspectWidth, figures.aspectHeight);
    report.Print("Image Top-Down:            %s\n", figures.topDown ? "Yes" : "No");
}

void WriteColorDepthSection(ReportText& report, const BitmapAnalysis& analysis) {
    const HeaderFigures& figures = analysis.figures;
    report.Put("\n--- COLOR DEPTH INFORMATION ---\n");
    report.Print("Bits Per Pixel:            %u\n", unsigned{analysis.info.bitsPerPixel});
    report.Print("Bytes Per Pixel:           %u\n", figures.bytesPerPixel);
    // Without a gloss, as at 16 bits, both lines are dropped and the row size follows directly.
    // The second label starts with the newline that ends the first line.
    if (const ColorDepthGloss* gloss = FindColorDepthGloss(analysis.info.bitsPerPixel)) {
        report.Put("Color Type:                ");
        report.Put(gloss->colorType);
        report.Put("\nMax Colors:                ");
        report.Put(gloss->maxColors);
        report.Put("\n");
    }
    report.Print("Row Size (padded):         %u bytes\n", figures.rowSize);
    // Printed as computed and not compared with the stored image size, which the info header
    // section shows on its own.
    report.Print("Calculated Image Size:     %u bytes (%.2f KB)\n", figures.calculatedImageSize,
                 figures.calculatedImageSizeKilobytes);
}

}  // namespace qbs

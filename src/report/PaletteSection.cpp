// PALETTE INFORMATION: the entry count and size, and the first 16 entries with their brightness.
#include <cstring>

#include "bitmap/BitmapFile.h"
#include "color/ColorMetrics.h"
#include "report/ReportSections.h"
#include "report/SectionBlock.h"

namespace qbs {

void ReadPalette(BitmapStream& bitmap, const InfoHeader& info, PaletteFacts& palette) {
    palette.entries = PaletteEntryCount(info);
    palette.read = 0;
    // Only the listed entries are ever shown, and the section asks only whether any entry came
    // back, so reading at most 16 gives the same report as reading all of them, without letting a
    // crafted colors-used field ask for gigabytes.
    palette.listed =
        palette.entries < kListedPaletteEntries ? palette.entries : kListedPaletteEntries;
    unsigned char* block =
        static_cast<unsigned char*>(AllocateBlock(palette.listed, kPaletteEntryBytes));
    if (block == nullptr) {
        palette.outOfMemory = palette.listed != 0;  // a block of nothing may well be null
        return;
    }

    bitmap.SeekFromStart(PaletteOffset(info));
    const std::size_t read = bitmap.Read(block, kPaletteEntryBytes, palette.listed);
    palette.read = static_cast<uint32_t>(read);
    // fread leaves an entry that was only partly in the file undefined; such entries and those past
    // the end of the file are listed as black.
    std::memset(block + read * kPaletteEntryBytes, 0, (palette.listed - read) * kPaletteEntryBytes);
    for (uint32_t i = 0; i < palette.listed; ++i) {
        const unsigned char* stored = block + i * kPaletteEntryBytes;  // blue, green, red, reserved
        PaletteEntry& entry = palette.list[i];
        entry.blue = stored[0];
        entry.green = stored[1];
        entry.red = stored[2];
        entry.brightness = ComputeBrightness(entry.red, entry.green, entry.blue);
    }
    ReleaseBlock(block, palette.listed * kPaletteEntryBytes);
}

void WritePaletteSection(ReportText& report, const BitmapAnalysis& analysis) {
    report.Put("\n--- PALETTE INFORMATION ---\n");
    if (!analysis.hasPalette) {
        report.Put("Palette:                   None (Direct Color)\n");
        return;
    }
    const PaletteFacts& palette = analysis.palette;
    report.Print("Palette Entries:           %u\n", palette.entries);
    report.Print("Palette Size:              %u bytes\n", analysis.figures.paletteBytes);
    if (palette.read == 0) return;

    report.Put("\nPalette Content (first 16 entries):\n");
    report.Put("  Index | R    G    B  | Hex RGB   | Brightness\n");
    report.Put("--------+---------------+-----------+------------\n");
    for (uint32_t i = 0; i < palette.listed; ++i) {
        const PaletteEntry& entry = palette.list[i];
        const unsigned red = entry.red;
        const unsigned green = entry.green;
        const unsigned blue = entry.blue;
        report.Print("  %3u   | %3u  %3u  %3u | #%02X%02X%02X | %.4f\n", i, red, green, blue, red,
                     green, blue, entry.brightness);
    }
    if (palette.entries > kListedPaletteEntries) {
        report.Print("  ...   (showing first 16 of %u entries)\n", palette.entries);
    }
}

}  // namespace qbs

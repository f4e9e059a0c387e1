// PALETTE INFORMATION: the entry count and size, and the first 16 entries with their brightness.
#include <cstdlib>
#include <cstring>

#include "bitmap/BitmapFile.h"
#include "color/ColorMetrics.h"
#include "report/ReportSections.h"
#include "report/SectionBlock.h"

namespace qbs {

namespace {
constexpr uint32_t kListedEntries = 16;
constexpr std::size_t kEntryBytes = 4;  // blue, green, red, reserved
}  // namespace

void WritePaletteSection(std::FILE* report, std::FILE* bitmap, const FileHeader& /*file*/,
                         const InfoHeader& info) {
    std::fputs("\n--- PALETTE INFORMATION ---\n", report);
    if (!HasPalette(info)) {
        std::fputs("Palette:                   None (Direct Color)\n", report);
        return;
    }
    const uint32_t entries = PaletteEntryCount(info);
    std::fprintf(report, "Palette Entries:           %u\n", entries);
    std::fprintf(report, "Palette Size:              %u bytes\n", entries * 4u);

    // Only the listed entries are ever shown, and the section asks only whether any entry came
    // back, so reading at most 16 gives the same report as reading all of them, without letting a
    // crafted colors-used field ask for gigabytes.
    const uint32_t listed = entries < kListedEntries ? entries : kListedEntries;
    unsigned char* palette = static_cast<unsigned char*>(AllocateBlock(listed, kEntryBytes));
    if (palette == nullptr) return;

    SeekFromStart(bitmap, 14u + info.headerSize);
    const std::size_t read = std::fread(palette, kEntryBytes, listed, bitmap);
    if (read == 0) {
        ReleaseBlock(palette, listed * kEntryBytes);
        return;
    }
    // fread leaves an entry that was only partly in the file undefined; such entries and those past
    // the end of the file are shown as black.
    std::memset(palette + read * kEntryBytes, 0, (listed - read) * kEntryBytes);

    std::fputs("\nPalette Content (first 16 entries):\n", report);
    std::fputs("  Index | R    G    B  | Hex RGB   | Brightness\n", report);
    std::fputs("--------+---------------+-----------+------------\n", report);
    for (uint32_t i = 0; i < listed; ++i) {
        const unsigned char* entry = palette + i * kEntryBytes;
        const unsigned blue = entry[0];
        const unsigned green = entry[1];
        const unsigned red = entry[2];
        std::fprintf(report, "  %3u   | %3u  %3u  %3u | #%02X%02X%02X | %.4f\n", i, red, green,
                     blue, red, green, blue, ComputeBrightness(entry[2], entry[1], entry[0]));
    }
    if (entries > kListedEntries) {
        std::fprintf(report, "  ...   (showing first 16 of %u entries)\n", entries);
    }
    ReleaseBlock(palette, listed * kEntryBytes);
}

}  // namespace qbs

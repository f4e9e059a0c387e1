// The palette section: entry count, size, and the first 16 entries read from the file.
#include <gtest/gtest.h>

#include "BitmapBuilder.h"
#include "TestSupport.h"

namespace {

using namespace qbs_test;

// Bitmaps are built in memory and run through the whole report, then the palette section is cut
// out and compared with text put together from a head, the column lines and the rows. The declared
// color count or the bit depth sets the numbers in the head, while the bytes present in the file
// decide whether a table follows and what its rows show. The cases therefore vary the declared
// count, the stored entries, the header size and the file length separately.
const std::string kTableHead =
    "\nPalette Content (first 16 entries):\n"
    "  Index | R    G    B  | Hex RGB   | Brightness\n"
    "--------+---------------+-----------+------------\n";
const std::string kBlackRow = "|   0    0    0 | #000000 | 0.0000\n";

// The expected texts begin with the opening marker and stop before the next section's title, so
// the cut has to include the first and leave out the second.
std::string PaletteSection(const Bitmap& bitmap) {
    return Between(ReportFor(bitmap.Bytes()), "\n--- PALETTE INFORMATION ---\n",
                   "\n--- PIXEL DATA ANALYSIS ---\n");
}

// The declared count and the number of stored entries are separate, so a test can make them
// disagree. Entry i is the gray (i, i, i), which lets a row be recognized by its color.
Bitmap Indexed(uint16_t bitsPerPixel, uint32_t colorsUsed, unsigned entriesInFile) {
    Bitmap bitmap;
    bitmap.bitsPerPixel = bitsPerPixel;
    bitmap.colorsUsed = colorsUsed;
    for (unsigned i = 0; i < entriesInFile; ++i) {
        bitmap.AddPaletteEntry(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
    }
    bitmap.pixels = {0, 0, 0, 0};
    return bitmap;
}

// The byte size is passed in rather than computed from the entries, so a test states the wrapped
// value itself.
std::string Head(uint32_t entries, uint32_t bytes) {
    return "\n--- PALETTE INFORMATION ---\n"
           "Palette Entries:           " + std::to_string(entries) + "\n"
           "Palette Size:              " + std::to_string(bytes) + " bytes\n";
}

TEST(PaletteSection, DirectColorImagesHaveNone) {
    for (const uint16_t bits : {16, 24, 32}) {
        Bitmap bitmap;
        bitmap.bitsPerPixel = bits;
        // A nonzero count must not bring up a table at these depths.
        bitmap.colorsUsed = 5;
        EXPECT_EQ(PaletteSection(bitmap),
                  "\n--- PALETTE INFORMATION ---\n"
                  "Palette:                   None (Direct Color)\n");
    }
}

TEST(PaletteSection, ListsEntriesWithTheirColorAndBrightness) {
    Bitmap bitmap;
    bitmap.bitsPerPixel = 1;
    // The arguments are red, green, blue. Brightness is (0.299 * 48 + 0.587 * 32 + 0.114 * 16) /
    // 255 = 34.96 / 255 = 0.1371.
    bitmap.AddPaletteEntry(0x30, 0x20, 0x10).AddPaletteEntry(255, 255, 255);
    EXPECT_EQ(PaletteSection(bitmap), Head(2, 8) + kTableHead +
                                          "    0   |  48   32   16 | #302010 | 0.1371\n"
                                          "    1   | 255  255  255 | #FFFFFF | 1.0000\n");

    Bitmap four;
    four.bitsPerPixel = 4;
    // A nonzero count replaces the 16 entries that 4 bits would give: 3 entries, 12 bytes.
    four.colorsUsed = 3;
    four.AddPaletteEntry(0, 0, 0).AddPaletteEntry(255, 0, 0).AddPaletteEntry(0, 0, 255);
    EXPECT_EQ(PaletteSection(four), Head(3, 12) + kTableHead + "    0   " + kBlackRow +
                                        "    1   | 255    0    0 | #FF0000 | 0.2990\n"
                                        "    2   |   0    0  255 | #0000FF | 0.1140\n");
}

TEST(PaletteSection, ShowsAtMostSixteenEntries) {
    const std::string eightBit = PaletteSection(Indexed(8, 0, 256));
    EXPECT_EQ(eightBit.substr(0, Head(256, 1024).size()), Head(256, 1024));
    EXPECT_NE(eightBit.find("\n   15   |  15   15   15 | #0F0F0F |"), std::string::npos);
    // The leading newline ties the match to the start of a row.
    EXPECT_EQ(eightBit.find("\n   16   |"), std::string::npos);
    EXPECT_NE(eightBit.find("   15   |  15   15   15 | #0F0F0F | 0.0588\n"
                            "  ...   (showing first 16 of 256 entries)\n"),
              std::string::npos);

    // Exactly 16 entries need no "showing" line; neither do fewer.
    for (const Bitmap& bitmap : {Indexed(4, 0, 16), Indexed(8, 16, 16), Indexed(0, 0, 1)}) {
        const std::string section = PaletteSection(bitmap);
        EXPECT_EQ(section.find("showing first"), std::string::npos);
        EXPECT_NE(section.find(kTableHead), std::string::npos);
    }
    // Depth 0 without a count gives 2 to the power 0, one entry.
    EXPECT_EQ(PaletteSection(Indexed(0, 0, 1)), Head(1, 4) + kTableHead + "    0   " + kBlackRow);
}

TEST(PaletteSection, ColorsUsedIsTakenAsStored) {
    // More entries than the depth allows, and a count whose byte size wraps at 32 bits.
    EXPECT_EQ(PaletteSection(Indexed(4, 300, 20)).substr(0, Head(300, 1200).size()), Head(300, 1200));
    const std::string huge = PaletteSection(Indexed(8, 0xFFFFFFFFu, 20));
    // Four times 0xFFFFFFFF is 0x3FFFFFFFC, of which the low 32 bits are 0xFFFFFFFC. The line
    // below the table still shows the unwrapped count.
    EXPECT_EQ(huge.substr(0, Head(0xFFFFFFFFu, 0xFFFFFFFCu).size()), Head(0xFFFFFFFFu, 0xFFFFFFFCu));
    EXPECT_NE(huge.find("  ...   (showing first 16 of 4294967295 entries)\n"), std::string::npos);
}

TEST(PaletteSection, TableFollowsTheDeclaredInfoHeaderSize) {
    // A 108-byte header puts the table at byte 122; the 68 bytes before it are not entries.
    Bitmap v4 = Indexed(1, 0, 0);
    v4.headerSize = 108;
    // The filler follows the 54 bytes of headers, and 54 + 68 = 122. Read too early, it would show
    // as 238 in the rows.
    v4.palette.assign(68, 0xEE);
    v4.AddPaletteEntry(1, 2, 3).AddPaletteEntry(4, 5, 6);
    const std::string section = PaletteSection(v4);
    EXPECT_NE(section.find("    0   |   1    2    3 | #010203 |"), std::string::npos) << section;
    EXPECT_NE(section.find("    1   |   4    5    6 | #040506 |"), std::string::npos) << section;

    // A 12-byte header puts it at byte 26, inside the 40 bytes read as the info header: entry 0 is
    // the planes (1, 0) and bits per pixel (8, 0) fields, blue first.
    Bitmap core = Indexed(8, 1, 0);
    core.headerSize = 12;
    EXPECT_EQ(PaletteSection(core),
              Head(1, 4) + kTableHead + "    0   |   8    0    1 | #080001 | 0.0098\n");
}

TEST(PaletteSection, ShortFilesEndTheSectionOrShowMissingEntriesAsBlack) {
    Bitmap headersOnly;
    headersOnly.bitsPerPixel = 8;
    // The depth alone gives the 256 entries in the head; with no entry to read, even the column
    // lines are left out.
    EXPECT_EQ(PaletteSection(headersOnly), Head(256, 1024));

    // A table beyond the end of the file reads nothing.
    Bitmap far = Indexed(8, 0, 2);
    far.headerSize = 4000;
    EXPECT_EQ(PaletteSection(far), Head(256, 1024));

    // Two whole entries and half of a third: the rest of the 16 rows show black.
    Bitmap cut = Indexed(8, 0, 0);
    cut.AddPaletteEntry(255, 255, 255).AddPaletteEntry(255, 0, 0);
    // The half entry must not leak into row 2, which is expected to be black and not to show 0x77
    // as blue and green.
    cut.palette.insert(cut.palette.end(), {0x77, 0x77});
    // Any pixel bytes after the palette would complete the third entry, so the file has to end
    // here.
    cut.pixels.clear();
    std::string rows = "    0   | 255  255  255 | #FFFFFF | 1.0000\n"
                       "    1   | 255    0    0 | #FF0000 | 0.2990\n";
    // The index is right-aligned, so two-digit rows start with one space less.
    for (int i = 2; i < 10; ++i) rows += "    " + std::to_string(i) + "   " + kBlackRow;
    for (int i = 10; i < 16; ++i) rows += "   " + std::to_string(i) + "   " + kBlackRow;
    EXPECT_EQ(PaletteSection(cut), Head(256, 1024) + kTableHead + rows +
                                       "  ...   (showing first 16 of 256 entries)\n");
}

}  // namespace

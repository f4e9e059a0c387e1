// The ICC profile reader alone: the header's fields, the description tag found and read, and the
// bounds of what a crafted profile can make it read or keep.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/IccProfile.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Stores the most significant byte first, so 3144 (0xC48) becomes 00 00 0C 48. The vector grows
// with zero bytes when the field lies past its end, and other bytes stay as they were, which lets
// a test patch one field of a finished profile.
void PutBig(Bytes& bytes, std::size_t at, uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    }
}

// Writes the characters alone, with no terminating NUL; a test that wants one puts it in the text.
void PutText(Bytes& bytes, std::size_t at, const std::string& text) {
    if (bytes.size() < at + text.size()) bytes.resize(at + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[at + i] = static_cast<unsigned char>(text[i]);
    }
}

// A profile header of version 2.1.0, sRGB-like, with tags entries of (signature, offset, size).
Bytes Head(const std::vector<std::vector<std::string>>& tags = {}) {
    Bytes bytes(128);
    // The size field is only a stated number: the vector built here is far shorter than 3144
    // bytes.
    PutBig(bytes, 0, 3144);
    PutText(bytes, 4, "lcms");
    bytes[8] = 2;
    bytes[9] = 0x10;
    PutText(bytes, 12, "mntr");
    PutText(bytes, 16, "RGB ");
    PutText(bytes, 20, "XYZ ");
    PutText(bytes, 36, "acsp");
    PutBig(bytes, 64, 2);
    // The count sits right after the 128-byte header and the 12-byte entries follow from 132, so
    // the second entry starts at 144. Only the table is built, and the offsets in it may point
    // past the end of the vector.
    PutBig(bytes, 128, static_cast<uint32_t>(tags.size()));
    for (std::size_t i = 0; i < tags.size(); ++i) {
        PutText(bytes, 132 + 12 * i, tags[i][0]);
        PutBig(bytes, 136 + 12 * i, static_cast<uint32_t>(std::stoul(tags[i][1])));
        PutBig(bytes, 140 + 12 * i, static_cast<uint32_t>(std::stoul(tags[i][2])));
    }
    return bytes;
}

// The text is taken by its stored length, so a stray NUL inside it would show up in the
// comparison. A refused tag gives "(none)", which keeps it apart from an empty description.
std::string Description(const Bytes& tag) {
    qbs::IccProfile profile{};
    if (!qbs::ReadIccDescription(tag.data(), tag.size(), profile)) return "(none)";
    return std::string(profile.description, profile.descriptionLength);
}

// A tag's type and the bytes after its 4 reserved ones.
Bytes Tagged(const std::string& type, const std::string& rest) {
    Bytes tag;
    PutText(tag, 0, type);
    // An empty rest still grows the tag to 8 bytes, so a "desc" tag made this way ends exactly
    // where its count would begin.
    PutText(tag, 8, rest);
    if (tag.size() < 4) tag.resize(4);
    return tag;
}

// The count is passed separately from the text so that a case can make the two disagree. An honest
// count includes the NUL: 17 characters and their NUL give 18.
Bytes AsciiTag(const std::string& text, uint32_t count) {
    Bytes tag;
    PutText(tag, 0, "desc");
    PutBig(tag, 8, count);
    PutText(tag, 12, text);
    return tag;
}

// A multiLocalizedUnicodeType with records of (language and country, UTF-16BE text).
Bytes UnicodeTag(const std::vector<std::pair<std::string, std::u16string>>& records) {
    Bytes tag;
    PutText(tag, 0, "mluc");
    PutBig(tag, 8, static_cast<uint32_t>(records.size()));
    PutBig(tag, 12, 12);
    // The texts start behind the last record, at 40 for two records. Offsets count from the start
    // of the tag and lengths are in bytes: "Farbe" as the first of two takes 10 bytes at 40, and
    // the next text starts at 50.
    std::size_t text = 16 + 12 * records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::u16string& units = records[i].second;
        PutText(tag, 16 + 12 * i, records[i].first);
        PutBig(tag, 20 + 12 * i, static_cast<uint32_t>(2 * units.size()));
        PutBig(tag, 24 + 12 * i, static_cast<uint32_t>(text));
        for (const char16_t unit : units) {
            tag.resize(text + 2);
            tag[text] = static_cast<unsigned char>(unit >> 8);
            tag[text + 1] = static_cast<unsigned char>(unit & 0xFF);
            text += 2;
        }
    }
    return tag;
}

TEST(IccProfile, ReadsTheHeadersFields) {
    // The description is the second entry, so the search has to step over another tag. Its data at
    // 240 lies beyond these 156 bytes, yet the offset and size are still expected, as they come
    // from the table alone.
    const Bytes bytes = Head({{"wtpt", "200", "20"}, {"desc", "240", "90"}});
    const qbs::IccProfile profile = qbs::ReadIccHead(bytes.data(), bytes.size());
    EXPECT_TRUE(profile.signatureFound);
    EXPECT_EQ(profile.size, 3144u);
    EXPECT_EQ(profile.cmm.Trimmed(), "lcms");
    // Byte 9 holds two fields, the minor version in its high half and the bugfix in its low half:
    // 0x10 gives 1 and 0, and with major 2 the sum is 0x210.
    EXPECT_EQ((profile.versionMajor << 8) | (profile.versionMinor << 4) | profile.versionBugfix,
              0x210);
    EXPECT_EQ(profile.deviceClass.Trimmed(), "mntr");
    EXPECT_EQ(profile.colorSpace.Trimmed(), "RGB");
    EXPECT_EQ(profile.connectionSpace.Trimmed(), "XYZ");
    EXPECT_EQ(profile.intent, qbs::RenderingIntent::kSaturation);
    EXPECT_TRUE(profile.descriptionFound);
    EXPECT_EQ(profile.descriptionOffset, 240u);
    EXPECT_EQ(profile.descriptionSize, 90u);
}

TEST(IccProfile, TellsWhatIsNoProfile) {
    Bytes other = Head();
    PutText(other, 36, "ACSP");
    const Bytes head = Head();
    const struct {
        const char* name;
        const Bytes& bytes;
        std::size_t count;
    } cases[] = {
        {"another signature", other, other.size()},
        {"nothing read", head, 0},
        // The signature's last byte is not among the bytes read.
        {"39 bytes", head, 39},
    };
    // The count, not the vector's size, says how much was read. The signature fills bytes 36 to
    // 39, so 39 bytes miss its last letter and 40 are just enough.
    for (const auto& c : cases) {
        EXPECT_FALSE(qbs::ReadIccHead(c.bytes.data(), c.count).signatureFound) << c.name;
    }
    EXPECT_TRUE(qbs::ReadIccHead(head.data(), 40).signatureFound);
}

TEST(IccProfile, LooksForTheDescriptionInTheTagsRead) {
    // A tag count of 2^32 - 1, of which the bytes hold three entries: the search stops there.
    Bytes crafted = Head({{"rXYZ", "0", "0"}, {"gXYZ", "0", "0"}, {"bXYZ", "0", "0"}});
    PutBig(crafted, 128, 0xFFFFFFFF);
    EXPECT_FALSE(qbs::ReadIccHead(crafted.data(), crafted.size()).descriptionFound);
    // A description past the first 256 entries is not looked for.
    std::vector<std::vector<std::string>> many(256, {"rXYZ", "0", "0"});
    many.push_back({"desc", "5000", "30"});
    const Bytes late = Head(many);
    EXPECT_GT(late.size(), qbs::kIccHeadBytes);
    EXPECT_FALSE(qbs::ReadIccHead(late.data(), late.size()).descriptionFound);
    // Dropping one filler moves the description from the 257th entry to the 256th, the last one
    // searched, which pins the limit from both sides.
    many.erase(many.begin());
    const Bytes last = Head(many);
    EXPECT_TRUE(qbs::ReadIccHead(last.data(), last.size()).descriptionFound);
}

TEST(IccProfile, ReadsTheDescriptionsText) {
    // Covers three UTF-8 lengths: one byte for the ASCII letters, two for U+00E9, and four for
    // U+1F3A8, which is a surrogate pair in UTF-16 and must be joined before it is converted.
    const std::u16string wide = u"Wide \u00e9 \U0001F3A8";
    const struct {
        const char* name;
        Bytes tag;
        std::string text;
    } cases[] = {
        {"ascii", AsciiTag(std::string("sRGB IEC61966-2.1") + '\0', 18), "sRGB IEC61966-2.1"},
        {"ascii cut at its NUL", AsciiTag(std::string("ab\0cd", 5), 5), "ab"},
        // The count says more than the bytes hold.
        {"ascii past its end", AsciiTag("short", 1000), "short"},
        {"the English record", UnicodeTag({{"deDE", u"Farbe"}, {"enUS", wide}}),
         "Wide \xc3\xa9 \xf0\x9f\x8e\xa8"},
        {"else the first record", UnicodeTag({{"deDE", u"Farbe"}, {"frFR", u"Couleur"}}), "Farbe"},
        {"a lone surrogate", UnicodeTag({{"enUS", std::u16string(u"a") + char16_t(0xD800) + u"b"}}),
         "a\xef\xbf\xbd" "b"},
        {"a tag of another type", Tagged("text", "x"), "(none)"},
        {"a tag that ends before its count", Tagged("desc", ""), "(none)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Description(c.tag), c.text) << c.name;
}

TEST(IccProfile, KeepsAtMostItsBoundOfText) {
    // 300 two-byte characters: the text keeps whole ones only, within 255 bytes.
    const std::u16string many(300, u'\u00e9');
    // 127 characters make 254 bytes, and the 128th would need 256, so the text stops one byte
    // short of the bound instead of splitting a character.
    const std::string kept = Description(UnicodeTag({{"enUS", many}}));
    EXPECT_EQ(kept.size(), 254u);
    EXPECT_EQ(kept.substr(0, 2), "\xc3\xa9");
    EXPECT_EQ(Description(AsciiTag(std::string(600, 'x'), 601)), std::string(255, 'x'));
    // A character that ends exactly at the bound is kept: the text is then 255 bytes.
    const std::u16string letters(600, u'x');
    EXPECT_EQ(Description(UnicodeTag({{"enUS", letters}})), std::string(255, 'x'));
    // 253 letters leave exactly two bytes of the 255, just enough for the last character.
    const std::u16string filling = letters.substr(0, 253) + u"\u00e9";
    EXPECT_EQ(Description(UnicodeTag({{"enUS", filling}})), std::string(253, 'x') + "\xc3\xa9");
}

}  // namespace

/*
 * Describes the record of one bitmap as two constant tables: the groups, which are the nested JSON
 * objects, and the fields, with their key, CSV column, rule of presence and reader. The JSON
 * rendering walks the fields in table order and opens and closes the groups around them, while the
 * CSV rendering reaches the same rows through an index by column. A rendering asks the presence
 * rules first and reads a value only when they show one, which some readers rely on. Compile-time
 * checks hold the two tables, the column numbers and the nesting together, and nothing here
 * changes at run time.
 */
#include "render/RecordFields.h"

#include <charconv>
#include <cstring>

#include "report/FailureReason.h"
#include "report/Glosses.h"
#include "report/ReportSections.h"
#include "report/Verdict.h"

namespace qbs {

// Each of these factories sets kind together with the data that belongs to it. The renderings
// switch on kind and look at nothing else, so a new kind needs a factory here and a case in both
// the JSON and the CSV switch.
Value Value::Unsigned(uint64_t value) {
    Value v;
    v.kind = Kind::kUnsigned;
    v.number = value;
    return v;
}

// Kept apart from Unsigned because widths, heights and resolutions can be negative: a height of -5
// has to be printed as -5 and not as a huge unsigned number.
Value Value::Signed(int64_t value) {
    Value v;
    v.kind = Kind::kSigned;
    v.signedNumber = value;
    return v;
}

Value Value::Real(double value) {
    Value v;
    v.kind = Kind::kReal;
    v.real = value;
    return v;
}

// A truth value travels in number as 1 or 0. The renderings test it against 0 and write true or
// false, so kind alone separates it from an unsigned 1.
Value Value::Truth(bool value) {
    Value v;
    v.kind = Kind::kTruth;
    v.number = value ? 1 : 0;
    return v;
}

// For characters that outlast the value, such as literals and text inside the analysis. Text put
// together in a local buffer goes through ShortText instead.
Value Value::Text(std::string_view text) {
    Value v;
    v.kind = Kind::kText;
    v.text_ = text;
    return v;
}

// Copies the characters into the value itself, because HexCode, HashDigits and IccVersion build
// theirs in local arrays that are gone when they return.
Value Value::ShortText(std::string_view text) {
    Value v;
    v.kind = Kind::kText;
    // Longer text is cut to kShortText without notice. The longest text made here is the hash with
    // 32 digits, so kShortText must not drop below 32, and it must fit the uint8_t that holds the
    // size.
    v.size_ = static_cast<uint8_t>(text.size() < kShortText ? text.size() : kShortText);
    std::memcpy(v.short_, text.data(), v.size_);
    v.made_ = true;
    return v;
}

// Carries the kind alone. The rendering composes the line from the analysis, because that takes
// memory that can run out and only the rendering has the output text to mark as failed.
Value Value::ErrorLine() {
    Value v;
    v.kind = Kind::kErrorLine;
    return v;
}

// Holds the set, not its text: JSON expands it to an array of code strings, CSV to a single cell
// with the codes joined by semicolons.
Value Value::Codes(AnomalySet codes) {
    Value v;
    v.kind = Kind::kCodes;
    v.codes = codes;
    return v;
}

// Keeps a pointer to the list, so the analysis that owns it must outlive the value. JSON writes an
// object for each member, CSV just their number.
Value Value::Members(const ArrayMembers& members) {
    Value v;
    v.kind = Kind::kMembers;
    v.members = &members;
    return v;
}

namespace {

using A = BitmapAnalysis;
using G = Group;

Value U(uint64_t value) { return Value::Unsigned(value); }
Value S(int64_t value) { return Value::Signed(value); }
Value R(double value) { return Value::Real(value); }
Value B(bool value) { return Value::Truth(value); }
// A null pointer becomes empty text, since a string_view must not be built from null. The path is
// one that may be null.
Value T(const char* text) { return Value::Text(text != nullptr ? text : ""); }

// The two ways of not being there differ in JSON alone: kNull writes the key with null, kAbsent
// leaves the key out. In CSV both give an empty cell.
Presence When(bool shown, Presence otherwise = Presence::kNull) {
    return shown ? Presence::kShown : otherwise;
}

// The groups that depend on a finished report use this to leave their keys out after a failure.
bool Reported(const A& a) { return a.failure == Failure::kNone; }

// The rules of presence, each named by when the value is there.
Presence Always(const A&) { return Presence::kShown; }
// The reverse of the other rules: after a success the error group is null, so the key "error" is
// in the object either way.
Presence IfFailed(const A& a) { return When(!Reported(a)); }
// Goes by its own flag and not by Reported, so a failed analysis that got as far as the file
// header still shows it.
Presence IfFileHeader(const A& a) { return When(a.hasFileHeader, Presence::kAbsent); }
Presence IfReported(const A& a) { return When(Reported(a), Presence::kAbsent); }
Presence IfDeclaredRead(const A& a) { return When(a.hasDeclaredHeader); }
// Indexed depths end at 8 bits. A declared depth of 0 passes too, while 16, 24 and 32 give null.
Presence IfDeclaredPalette(const A& a) { return When(a.declared.bitsPerPixel <= 8); }
Presence IfMasks(const A& a) { return When(a.declared.maskSource != MaskSource::kNone); }
// A V5 header begins with the fields of a V4 one, so both versions fill the v4 group. A streamed
// header shows neither this group nor v5, whatever its version.
Presence IfV4Read(const A& a) {
    const HeaderVersion version = a.declared.version;
    return When((version == HeaderVersion::kV4 || version == HeaderVersion::kV5) &&
                !a.declared.streamed);
}
Presence IfV5Read(const A& a) {
    return When(a.declared.version == HeaderVersion::kV5 && !a.declared.streamed);
}
// Asked only once header and v5 are shown, because the profile group lies inside them.
Presence IfProfile(const A& a) { return When(a.hasProfile); }
Presence IfProfileDescribed(const A& a) { return When(a.profile.hasDescription); }
Presence IfProfileCmm(const A& a) { return When(!a.profile.cmm.Trimmed().empty()); }
// An image size of 0 is allowed for uncompressed bitmaps and means that none was stated, so its
// kilobytes are null and not 0.0.
Presence IfRawImageSize(const A& a) { return When(a.info.imageSize != 0); }
Presence IfWholePaletteNoted(const A& a) { return When(a.info.colorsUsed == 0 && a.hasPalette); }
// Guards the readers of color_type and max_colors, which dereference the result of the same lookup
// without a test of their own. Those rows must keep this rule, or a depth without a gloss would be
// read through a null pointer.
Presence IfDepthGlossed(const A& a) {
    return When(FindColorDepthGloss(a.info.bitsPerPixel) != nullptr);
}
// Three outcomes: no key after a failure, null for a reported bitmap without a palette, and the
// object otherwise. IfSampled and IfLengthKnown work the same way.
Presence IfPalette(const A& a) { return Reported(a) ? When(a.hasPalette) : Presence::kAbsent; }
Presence IfSampled(const A& a) { return Reported(a) ? When(a.sample.taken) : Presence::kAbsent; }
// Decides about the object, not its content. When it is shown but hasDecoded is false, the object
// is still written, with its fields null by their own rules.
Presence IfDecodedObject(const A& a) { return When(Reported(a) || a.hasDeclaredHeader); }
Presence IfDecoded(const A& a) { return When(a.hasDecoded); }
Presence IfReason(const A& a) { return When(a.hasDecoded && a.decoded.reason != nullptr); }
// The averages divide by the pixels set.
Presence IfAveraged(const A& a) { return When(a.hasDecoded && a.decoded.pixelsSet > 0); }
Presence IfHashed(const A& a) { return When(a.hasDecoded && a.decoded.hashed); }
Presence IfLengthKnown(const A& a) {
    return Reported(a) ? When(a.lengthKnown) : Presence::kAbsent;
}
Presence IfJudged(const A& a) { return When(HasVerdict(a)); }
Presence IfArray(const A& a) { return When(a.isArray); }

// Red 255, green 128 and blue 0 give "#FF8000": the high half of each byte picks the first digit
// and the low half the second. The array has no terminator, so its size of 7 goes along with it.
Value HexCode(uint8_t red, uint8_t green, uint8_t blue) {
    static const char kHex[] = "0123456789ABCDEF";
    const char code[7] = {'#', kHex[red >> 4], kHex[red & 0xF], kHex[green >> 4],
                          kHex[green & 0xF], kHex[blue >> 4], kHex[blue & 0xF]};
    return Value::ShortText(std::string_view(code, sizeof code));
}

// XXH3-128 as 32 lower-case hex digits, the high 64 bits first.
Value HashDigits(const DecodedFacts& facts) {
    static const char kHex[] = "0123456789abcdef";
    char digits[32];
    for (int i = 0; i < 16; ++i) {
        // The shift runs from 60 for i = 0 down to 0 for i = 15, so the most significant digit
        // comes first. Leading zeros stay, which keeps the text at 32 digits for any hash.
        const int shift = 60 - 4 * i;
        digits[i] = kHex[(facts.hashHigh >> shift) & 0xF];
        digits[16 + i] = kHex[(facts.hashLow >> shift) & 0xF];
    }
    return Value::ShortText(std::string_view(digits, sizeof digits));
}

// Writes the stored fixed-point integers, one [x, y, z] per endpoint. A nested array does not fit
// a Value, hence a writer of its own. This is the deepest nesting in the record: inside a member
// of a bitmap array it opens record, members, member, header, v4 and these two arrays, 7 levels of
// the 8 that JsonWriter has flags for.
void WriteEndpoints(JsonWriter& json, const A& a) {
    json.Begin('[');
    for (const CieXyz& endpoint : a.declared.endpoints) {
        json.Begin('[');
        json.Signed(endpoint.x);
        json.Signed(endpoint.y);
        json.Signed(endpoint.z);
        json.End(']');
    }
    json.End(']');
}

// The same shape and order as WriteEndpoints, so that the two arrays can be read side by side. In
// 2.30 fixed point the integer 1073741824, which is 2 to the power of 30, stands for 1.0.
void WriteEndpointsDecimal(JsonWriter& json, const A& a) {
    json.Begin('[');
    for (const CieXyz& endpoint : a.declared.endpoints) {
        json.Begin('[');
        json.Double(FromFixed2Dot30(endpoint.x));
        json.Double(FromFixed2Dot30(endpoint.y));
        json.Double(FromFixed2Dot30(endpoint.z));
        json.End(']');
    }
    json.End(']');
}

// Such as "2.1.0": the major version, then the minor and the bug fix of the next byte's halves.
Value IccVersion(const A& a) {
    const IccProfile& profile = a.profile;
    // Room for three parts of up to 3 digits and the two points between them, 3 * 3 + 2 = 11
    // characters. No terminator is written, so the length comes from end.
    char text[12];
    char* end = text;
    for (const unsigned part : {unsigned{profile.versionMajor}, unsigned{profile.versionMinor},
                                unsigned{profile.versionBugfix}}) {
        // end equals text only before the first part, so the points fall between parts: 2, 1 and 0
        // grow as "2", "2.1", "2.1.0".
        if (end != text) *end++ = '.';
        end = std::to_chars(end, text + sizeof text, part).ptr;
    }
    return Value::ShortText(std::string_view(text, static_cast<std::size_t>(end - text)));
}

// Writes an object per listed entry and an empty array when there is none, so that the key always
// has an array as its value. The colour appears both as numbers and as the hex code made from
// them.
void WritePaletteEntries(JsonWriter& json, const A& a) {
    const PaletteFacts& palette = a.palette;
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
}

// A row holds the group, its JSON key, its parent, its presence rule and whether members of a
// bitmap array have it. The rows are found by the enumerator's value, so their order is fixed. The
// record is its own parent, so a walk up the parents has to stop at kRecord or it never ends. Keys
// need to be unique only within a parent: "palette" is used both in the record and in the header.
constexpr GroupInfo kGroups[] = {
    {G::kRecord, "", G::kRecord, Always, false},
    {G::kError, "error", G::kRecord, IfFailed, false},
    {G::kFileHeader, "file_header", G::kRecord, IfFileHeader, false},
    {G::kInfoHeader, "info_header", G::kRecord, IfReported, false},
    {G::kHeader, "header", G::kRecord, IfDeclaredRead, true},
    {G::kHeaderPalette, "palette", G::kHeader, IfDeclaredPalette, true},
    {G::kMasks, "masks", G::kHeader, IfMasks, true},
    {G::kV4, "v4", G::kHeader, IfV4Read, true},
    {G::kV5, "v5", G::kHeader, IfV5Read, true},
    {G::kProfile, "profile", G::kV5, IfProfile, true},
    {G::kGlosses, "glosses", G::kRecord, IfReported, false},
    {G::kImage, "image", G::kRecord, IfReported, false},
    {G::kColorDepth, "color_depth", G::kRecord, IfReported, false},
    {G::kPalette, "palette", G::kRecord, IfPalette, false},
    {G::kPixelData, "pixel_data", G::kRecord, IfReported, false},
    {G::kSample, "sample", G::kRecord, IfSampled, false},
    {G::kDecoded, "decoded", G::kRecord, IfDecodedObject, true},
    {G::kStructure, "structure", G::kRecord, IfReported, false},
};
constexpr std::size_t kGroupCount = sizeof kGroups / sizeof kGroups[0];

// GroupOf and ParentOf index kGroups by the enumerator, so a row in the wrong place would silently
// give a group the key and the rule of another.
constexpr bool GroupsInTheirOrder() {
    for (std::size_t i = 0; i < kGroupCount; ++i) {
        if (kGroups[i].group != static_cast<G>(i)) return false;
    }
    // Ties the number of rows to kStructure as the last enumerator. A group added behind it has to
    // take its place in this line.
    return kGroupCount == static_cast<std::size_t>(G::kStructure) + 1;
}
static_assert(GroupsInTheirOrder(), "a row per group, in the order of the enumeration");

// Marks a row that JSON alone shows; its CSV name stays empty. Rows with a JSON writer have no
// reader and must keep this mark, because a CSV row calls the reader of each shown column without
// testing it for null.
constexpr int X = kNoColumn;

// In JSON's order. The CSV columns' numbers are their places in the row: a new column takes the
// next number, so that readers of earlier tables find every column where it was.
constexpr Field kFields[] = {
    {G::kRecord, "path", 0, "path", Always, [](const A& a) { return T(a.path); }, nullptr},
    {G::kRecord, "status", 1, "status", Always,
     [](const A& a) { return T(Reported(a) ? "ok" : "error"); }, nullptr},
    // Where a member of a bitmap array starts: its file header's offset in the file.
    {G::kRecord, "offset", X, "", Always, [](const A& a) { return U(a.offset); }, nullptr,
     Scope::kMember},

    {G::kError, "kind", X, "", Always, [](const A& a) { return T(FailureKindName(a.failure)); },
     nullptr},
    {G::kError, "message", 2, "error", Always, [](const A&) { return Value::ErrorLine(); },
     nullptr},

    {G::kFileHeader, "magic", 18, "magic", Always, [](const A& a) { return U(a.file.magic); },
     nullptr},
    {G::kFileHeader, "file_size", 3, "file_size", Always,
     [](const A& a) { return U(a.file.fileSize); }, nullptr},
    {G::kFileHeader, "reserved1", 19, "reserved1", Always,
     [](const A& a) { return U(a.file.reserved1); }, nullptr},
    {G::kFileHeader, "reserved2", 20, "reserved2", Always,
     [](const A& a) { return U(a.file.reserved2); }, nullptr},
    {G::kFileHeader, "pixel_data_offset", 21, "pixel_data_offset", Always,
     [](const A& a) { return U(a.file.pixelDataOffset); }, nullptr},

    {G::kInfoHeader, "size", 22, "info_header_size", Always,
     [](const A& a) { return U(a.info.headerSize); }, nullptr},
    {G::kInfoHeader, "width", 4, "width", Always, [](const A& a) { return S(a.info.width); },
     nullptr},
    {G::kInfoHeader, "height", 5, "height", Always, [](const A& a) { return S(a.info.height); },
     nullptr},
    {G::kInfoHeader, "planes", 23, "planes", Always,
     [](const A& a) { return U(a.info.colorPlanes); }, nullptr},
    {G::kInfoHeader, "bits_per_pixel", 6, "bits_per_pixel", Always,
     [](const A& a) { return U(a.info.bitsPerPixel); }, nullptr},
    {G::kInfoHeader, "compression", 7, "compression", Always,
     [](const A& a) { return U(a.info.compression); }, nullptr},
    {G::kInfoHeader, "image_size", 24, "image_size", Always,
     [](const A& a) { return U(a.info.imageSize); }, nullptr},
    {G::kInfoHeader, "x_pixels_per_meter", 25, "x_pixels_per_meter", Always,
     [](const A& a) { return S(a.info.horizontalResolution); }, nullptr},
    {G::kInfoHeader, "y_pixels_per_meter", 26, "y_pixels_per_meter", Always,
     [](const A& a) { return S(a.info.verticalResolution); }, nullptr},
    {G::kInfoHeader, "colors_used", 8, "colors_used", Always,
     [](const A& a) { return U(a.info.colorsUsed); }, nullptr},
    {G::kInfoHeader, "important_colors", 27, "important_colors", Always,
     [](const A& a) { return U(a.info.importantColors); }, nullptr},

    {G::kHeader, "version", 48, "header_version", Always,
     [](const A& a) { return T(HeaderVersionName(a.declared.version)); }, nullptr},
    {G::kHeader, "size", X, "", Always, [](const A& a) { return U(a.declared.size); }, nullptr},
    {G::kHeader, "width", 49, "header_width", Always,
     [](const A& a) { return S(a.declared.width); }, nullptr},
    {G::kHeader, "height", 50, "header_height", Always,
     [](const A& a) { return S(a.declared.height); }, nullptr},
    {G::kHeader, "planes", 51, "header_planes", Always,
     [](const A& a) { return U(a.declared.planes); }, nullptr},
    {G::kHeader, "bits_per_pixel", 52, "header_bits_per_pixel", Always,
     [](const A& a) { return U(a.declared.bitsPerPixel); }, nullptr},
    {G::kHeader, "compression", 53, "header_compression", Always,
     [](const A& a) { return U(a.declared.compression); }, nullptr},
    {G::kHeader, "image_size", X, "", Always, [](const A& a) { return U(a.declared.imageSize); },
     nullptr},
    {G::kHeader, "x_pixels_per_meter", X, "", Always,
     [](const A& a) { return S(a.declared.xPixelsPerMeter); }, nullptr},
    {G::kHeader, "y_pixels_per_meter", X, "", Always,
     [](const A& a) { return S(a.declared.yPixelsPerMeter); }, nullptr},
    {G::kHeader, "colors_used", X, "", Always,
     [](const A& a) { return U(a.declared.colorsUsed); }, nullptr},
    {G::kHeader, "important_colors", X, "", Always,
     [](const A& a) { return U(a.declared.importantColors); }, nullptr},

    {G::kHeaderPalette, "offset", X, "", Always,
     [](const A& a) { return U(a.declared.headersEnd); }, nullptr},
    {G::kHeaderPalette, "entry_bytes", X, "", Always,
     [](const A& a) { return U(a.declared.paletteEntryBytes); }, nullptr},
    {G::kHeaderPalette, "declared_colors", X, "", Always,
     [](const A& a) { return U(a.declared.paletteDeclaredColors); }, nullptr},
    {G::kHeaderPalette, "colors", 54, "palette_colors", Always,
     [](const A& a) { return U(a.declared.paletteColors); }, nullptr},

    {G::kMasks, "source", X, "", Always,
     [](const A& a) { return T(MaskSourceName(a.declared.maskSource)); }, nullptr},
    {G::kMasks, "red", 55, "red_mask", Always, [](const A& a) { return U(a.declared.masks.red); },
     nullptr},
    {G::kMasks, "green", 56, "green_mask", Always,
     [](const A& a) { return U(a.declared.masks.green); }, nullptr},
    {G::kMasks, "blue", 57, "blue_mask", Always,
     [](const A& a) { return U(a.declared.masks.blue); }, nullptr},
    {G::kMasks, "alpha", 58, "alpha_mask", Always,
     [](const A& a) { return U(a.declared.masks.alpha); }, nullptr},

    {G::kV4, "color_space_type", 59, "color_space_type", Always,
     [](const A& a) { return U(a.declared.colorSpaceType); }, nullptr},
    {G::kV4, "color_space", 74, "color_space", Always,
     [](const A& a) { return T(ColorSpaceName(a.declared.colorSpaceType)); }, nullptr},
    {G::kV4, "endpoints", X, "", Always, nullptr, WriteEndpoints},
    {G::kV4, "endpoints_decimal", X, "", Always, nullptr, WriteEndpointsDecimal},
    {G::kV4, "gamma", X, "", Always, [](const A& a) { return U(a.declared.gammaRed); }, nullptr},
    {G::kV4, "gamma", X, "", Always, [](const A& a) { return U(a.declared.gammaGreen); },
     nullptr},
    {G::kV4, "gamma", X, "", Always, [](const A& a) { return U(a.declared.gammaBlue); },
     nullptr},
    {G::kV4, "gamma_decimal", X, "", Always,
     [](const A& a) { return R(FromFixed16Dot16(a.declared.gammaRed)); }, nullptr},
    {G::kV4, "gamma_decimal", X, "", Always,
     [](const A& a) { return R(FromFixed16Dot16(a.declared.gammaGreen)); }, nullptr},
    {G::kV4, "gamma_decimal", X, "", Always,
     [](const A& a) { return R(FromFixed16Dot16(a.declared.gammaBlue)); }, nullptr},

    {G::kV5, "intent", 60, "intent", Always, [](const A& a) { return U(a.declared.intent); },
     nullptr},
    {G::kV5, "intent_name", 75, "intent_name", Always,
     [](const A& a) { return T(RenderingIntentName(BitmapIntent(a.declared.intent))); }, nullptr},
    {G::kV5, "profile_offset", 61, "profile_offset", Always,
     [](const A& a) { return U(a.declared.profileOffset); }, nullptr},
    {G::kV5, "profile_size", 62, "profile_size", Always,
     [](const A& a) { return U(a.declared.profileSize); }, nullptr},

    {G::kProfile, "size", 76, "icc_size", Always, [](const A& a) { return U(a.profile.size); },
     nullptr},
    {G::kProfile, "cmm", 77, "icc_cmm", IfProfileCmm,
     [](const A& a) { return Value::Text(a.profile.cmm.Trimmed()); }, nullptr},
    {G::kProfile, "version", 78, "icc_version", Always, IccVersion, nullptr},
    {G::kProfile, "class", 79, "icc_class", Always,
     [](const A& a) { return Value::Text(a.profile.deviceClass.Trimmed()); }, nullptr},
    {G::kProfile, "color_space", 80, "icc_color_space", Always,
     [](const A& a) { return Value::Text(a.profile.colorSpace.Trimmed()); }, nullptr},
    {G::kProfile, "pcs", 81, "icc_pcs", Always,
     [](const A& a) { return Value::Text(a.profile.connectionSpace.Trimmed()); }, nullptr},
    {G::kProfile, "intent", 82, "icc_intent", Always,
     [](const A& a) { return T(RenderingIntentName(a.profile.intent)); }, nullptr},
    {G::kProfile, "description", 83, "icc_description", IfProfileDescribed,
     [](const A& a) {
         // The length bounds the text, so it does not depend on a terminator. IfProfileDescribed
         // keeps this from being read when the profile has no description.
         return Value::Text(std::string_view(a.profile.description, a.profile.descriptionLength));
     },
     nullptr},

    {G::kGlosses, "file_size_kb", X, "", Always,
     [](const A& a) { return R(a.figures.fileSizeKilobytes); }, nullptr},
    {G::kGlosses, "compression_name", 28, "compression_name", Always,
     [](const A& a) { return T(CompressionName(a.info.compression)); }, nullptr},
    {G::kGlosses, "image_size_kb", X, "", IfRawImageSize,
     [](const A& a) { return R(a.figures.imageSizeKilobytes); }, nullptr},
    {G::kGlosses, "horizontal_dpi", X, "", Always,
     [](const A& a) { return R(a.figures.horizontalDpi); }, nullptr},
    {G::kGlosses, "vertical_dpi", X, "", Always,
     [](const A& a) { return R(a.figures.verticalDpi); }, nullptr},
    {G::kGlosses, "colors_in_palette", X, "", IfWholePaletteNoted,
     [](const A& a) { return U(a.palette.entries); }, nullptr},
    {G::kGlosses, "all_colors_important", X, "", Always,
     [](const A& a) { return B(a.info.importantColors == 0); }, nullptr},

    {G::kImage, "total_pixels", 29, "total_pixels", Always,
     [](const A& a) { return U(a.figures.totalPixels); }, nullptr},
    {G::kImage, "megapixels", 30, "megapixels", Always,
     [](const A& a) { return R(a.figures.megapixels); }, nullptr},
    {G::kImage, "aspect_ratio", 31, "aspect_ratio", Always,
     [](const A& a) { return R(a.figures.aspectRatio); }, nullptr},
    {G::kImage, "aspect_width", X, "", Always,
     [](const A& a) { return S(a.figures.aspectWidth); }, nullptr},
    {G::kImage, "aspect_height", X, "", Always,
     [](const A& a) { return S(a.figures.aspectHeight); }, nullptr},
    {G::kImage, "top_down", 32, "top_down", Always, [](const A& a) { return B(a.figures.topDown); },
     nullptr},

    {G::kColorDepth, "bytes_per_pixel", 33, "bytes_per_pixel", Always,
     [](const A& a) { return U(a.figures.bytesPerPixel); }, nullptr},
    {G::kColorDepth, "color_type", X, "", IfDepthGlossed,
     [](const A& a) { return T(FindColorDepthGloss(a.info.bitsPerPixel)->colorType); }, nullptr},
    {G::kColorDepth, "max_colors", X, "", IfDepthGlossed,
     [](const A& a) { return T(FindColorDepthGloss(a.info.bitsPerPixel)->maxColors); }, nullptr},
    {G::kColorDepth, "row_size", 34, "row_size", Always,
     [](const A& a) { return U(a.figures.rowSize); }, nullptr},
    {G::kColorDepth, "calculated_image_size", 35, "calculated_image_size", Always,
     [](const A& a) { return U(a.figures.calculatedImageSize); }, nullptr},
    {G::kColorDepth, "calculated_image_size_kb", X, "", Always,
     [](const A& a) { return R(a.figures.calculatedImageSizeKilobytes); }, nullptr},

    {G::kPalette, "entries", 36, "palette_entries", Always,
     [](const A& a) { return U(a.palette.entries); }, nullptr},
    {G::kPalette, "size_bytes", X, "", Always, [](const A& a) { return U(a.figures.paletteBytes); },
     nullptr},
    {G::kPalette, "read", X, "", Always, [](const A& a) { return U(a.palette.read); }, nullptr},
    {G::kPalette, "listed", X, "", Always, nullptr, WritePaletteEntries},

    {G::kPixelData, "offset", X, "", Always, [](const A& a) { return U(a.file.pixelDataOffset); },
     nullptr},
    {G::kPixelData, "remaining_file_size", X, "", Always,
     [](const A& a) { return U(a.figures.pixelDataBytes); }, nullptr},

    {G::kSample, "pixels", 9, "sample_pixels", Always,
     [](const A& a) { return U(a.sample.pixels); }, nullptr},
    {G::kSample, "average_rgb", 39, "average_rgb", Always,
     [](const A& a) { return HexCode(a.sample.codeRed, a.sample.codeGreen, a.sample.codeBlue); },
     nullptr},
    {G::kSample, "average_red", 10, "average_red", Always,
     [](const A& a) { return R(a.sample.averageRed); }, nullptr},
    {G::kSample, "average_green", 11, "average_green", Always,
     [](const A& a) { return R(a.sample.averageGreen); }, nullptr},
    {G::kSample, "average_blue", 12, "average_blue", Always,
     [](const A& a) { return R(a.sample.averageBlue); }, nullptr},
    {G::kSample, "red_range", 40, "red_min", Always,
     [](const A& a) { return U(a.sample.minimumRed); }, nullptr},
    {G::kSample, "red_range", 41, "red_max", Always,
     [](const A& a) { return U(a.sample.maximumRed); }, nullptr},
    {G::kSample, "green_range", 42, "green_min", Always,
     [](const A& a) { return U(a.sample.minimumGreen); }, nullptr},
    {G::kSample, "green_range", 43, "green_max", Always,
     [](const A& a) { return U(a.sample.maximumGreen); }, nullptr},
    {G::kSample, "blue_range", 44, "blue_min", Always,
     [](const A& a) { return U(a.sample.minimumBlue); }, nullptr},
    {G::kSample, "blue_range", 45, "blue_max", Always,
     [](const A& a) { return U(a.sample.maximumBlue); }, nullptr},
    {G::kSample, "brightness", 13, "brightness", Always,
     [](const A& a) { return R(a.sample.averageBrightness); }, nullptr},
    {G::kSample, "saturation", 14, "saturation", Always,
     [](const A& a) { return R(a.sample.averageSaturation); }, nullptr},
    {G::kSample, "brightness_category", 15, "brightness_category", Always,
     [](const A& a) { return T(a.sample.brightnessCategory); }, nullptr},
    {G::kSample, "color_category", 16, "color_category", Always,
     [](const A& a) { return T(a.sample.colorCategory); }, nullptr},

    {G::kDecoded, "status", 63, "decoded_status", IfDecoded,
     [](const A& a) { return T(DecodeStatusName(a.decoded.status)); }, nullptr},
    {G::kDecoded, "reason", 64, "decoded_reason", IfReason,
     [](const A& a) { return T(a.decoded.reason); }, nullptr},
    {G::kDecoded, "pixels_set", 65, "pixels_set", IfDecoded,
     [](const A& a) { return U(a.decoded.pixelsSet); }, nullptr},
    {G::kDecoded, "pixels_unset", 66, "pixels_unset", IfDecoded,
     [](const A& a) { return U(a.decoded.pixelsUnset); }, nullptr},
    {G::kDecoded, "distinct_colors", 67, "distinct_colors", IfDecoded,
     [](const A& a) { return U(a.decoded.distinctColors); }, nullptr},
    {G::kDecoded, "alpha_used", 68, "alpha_used", IfDecoded,
     [](const A& a) { return B(a.decoded.alphaUsed); }, nullptr},
    {G::kDecoded, "average_red", 69, "decoded_average_red", IfAveraged,
     [](const A& a) { return R(a.decoded.averageRed); }, nullptr},
    {G::kDecoded, "average_green", 70, "decoded_average_green", IfAveraged,
     [](const A& a) { return R(a.decoded.averageGreen); }, nullptr},
    {G::kDecoded, "average_blue", 71, "decoded_average_blue", IfAveraged,
     [](const A& a) { return R(a.decoded.averageBlue); }, nullptr},
    {G::kDecoded, "average_alpha", 72, "decoded_average_alpha", IfAveraged,
     [](const A& a) { return R(a.decoded.averageAlpha); }, nullptr},
    {G::kDecoded, "rgba_xxh128", 73, "rgba_xxh128", IfHashed,
     [](const A& a) { return HashDigits(a.decoded); }, nullptr},

    {G::kStructure, "file_header_bytes", X, "", Always,
     [](const A&) { return U(kFileHeaderBytes); }, nullptr},
    {G::kStructure, "info_header_bytes", X, "", Always,
     [](const A& a) { return U(a.info.headerSize); }, nullptr},
    {G::kStructure, "palette_bytes", 37, "palette_bytes", Always,
     [](const A& a) { return U(a.figures.paletteBytes); }, nullptr},
    {G::kStructure, "pixel_data_bytes", 38, "pixel_data_bytes", Always,
     [](const A& a) { return U(a.figures.pixelDataBytes); }, nullptr},
    {G::kStructure, "pixel_data_kb", X, "", Always,
     [](const A& a) { return R(a.figures.pixelDataKilobytes); }, nullptr},
    {G::kStructure, "total_file_size", X, "", Always, [](const A& a) { return U(a.file.fileSize); },
     nullptr},
    {G::kStructure, "total_file_size_kb", X, "", Always,
     [](const A& a) { return R(a.figures.fileSizeKilobytes); }, nullptr},

    {G::kRecord, "file_length", 46, "file_length", IfLengthKnown,
     [](const A& a) { return U(a.length); }, nullptr},
    {G::kRecord, "anomalies", 17, "anomalies", Always,
     [](const A& a) { return Value::Codes(a.anomalies); }, nullptr, Scope::kBoth},
    {G::kRecord, "severity", 47, "severity", IfJudged,
     [](const A& a) { return T(SeverityName(Verdict(a))); }, nullptr, Scope::kBoth},
    {G::kRecord, "members", 84, "members", IfArray,
     [](const A& a) { return Value::Members(a.members); }, nullptr},
};
constexpr std::size_t kFieldCount = sizeof kFields / sizeof kFields[0];

// Scope matters only for fields that lie directly in the record: "offset" is for members alone and
// drops out here, "anomalies" is for both and stays. Fields inside a group all belong to the
// record.
constexpr bool FieldInRecord(const Field& field) {
    return field.group != G::kRecord || field.scope != Scope::kMember;
}
// Inside a group the scope is ignored and the group's own inMembers flag decides. The flags of the
// parents are not consulted, so a nested group that is set needs its parents set as well, as
// profile, v5 and header are.
constexpr bool FieldInMember(const Field& field) {
    return field.group == G::kRecord ? field.scope != Scope::kRecord
                                     : kGroups[static_cast<std::size_t>(field.group)].inMembers;
}

// A member's fields are JSON's alone.
constexpr bool ColumnsAreTheRecords() {
    // Writing a CSV row does not look at the scope, so a column on such a field would be filled
    // from the record itself, as if it were a member.
    for (const Field& field : kFields) {
        if (field.column != kNoColumn && !FieldInRecord(field)) return false;
    }
    return true;
}
static_assert(ColumnsAreTheRecords(), "no CSV column for a field of members alone");

// The count sizes the column index and is also the limit that the column numbers are checked
// against.
constexpr std::size_t CountColumns() {
    std::size_t count = 0;
    for (const Field& field : kFields) count += field.column != kNoColumn ? 1 : 0;
    return count;
}
constexpr std::size_t kColumnCount = CountColumns();

struct ColumnOrder {
    // For each column, the place of its field in kFields.
    std::size_t field[kColumnCount];
    bool valid;  // every column from 0 to the last is one field's
};

// Turns the column numbers in the rows round into an index by column. "path" has column 0 and is
// row 0, so field[0] is 0; "message" has column 2 but is row 4, so field[2] is 4.
constexpr ColumnOrder OrderColumns() {
    ColumnOrder order{};
    bool taken[kColumnCount] = {};
    order.valid = true;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const int column = kFields[i].column;
        if (column == kNoColumn) continue;
        // The range is tested before taken is indexed, as an index outside the array would end the
        // constant evaluation with an error. No search for gaps is needed: there are as many
        // numbered fields as columns, so if none is out of range or used twice, all are used.
        // Columns 0, 1 and 3 would fail because 3 is not below the count of 3.
        if (column < 0 || static_cast<std::size_t>(column) >= kColumnCount ||
            taken[column]) {
            order.valid = false;
            continue;
        }
        taken[column] = true;
        order.field[column] = i;
    }
    return order;
}
constexpr ColumnOrder kColumnOrder = OrderColumns();
// Without this, a skipped number would leave a column pointing at row 0 and a repeated one would
// lose a field.
static_assert(kColumnOrder.valid, "the CSV columns are numbered 0, 1, 2, ... each once");

constexpr Group ParentOf(Group group) { return kGroups[static_cast<std::size_t>(group)].parent; }

// Whether inner is outer or lies inside it.
constexpr bool Holds(Group outer, Group inner) {
    // Climbs from inner to the record and compares before it tests for the end, so the record
    // holds every group. Holds(kHeader, kProfile) goes profile, v5, header and is true; Holds(kV4,
    // kV5) goes v5, header, record and is false.
    for (Group group = inner;; group = ParentOf(group)) {
        if (group == outer) return true;
        if (group == G::kRecord) return false;
    }
}

// JSON writes the fields as they come, opening and closing the groups around them: a group met
// again once it was closed would be a second object under its key.
constexpr bool GroupsAreTogether() {
    bool closed[kGroupCount] = {};
    for (std::size_t i = 1; i < kFieldCount; ++i) {
        const Group group = kFields[i].group;
        // Marks what the step from the previous row closes, up to the first group that also holds
        // the new row. From v4 to v5 only v4 closes, as header holds both; from profile to glosses
        // it is profile, v5 and header.
        for (Group left = kFields[i - 1].group; !Holds(left, group); left = ParentOf(left)) {
            closed[static_cast<std::size_t>(left)] = true;
        }
        // The record holds every group and so is never marked closed, which lets its own fields
        // come back after the groups, as "file_length" does.
        if (closed[static_cast<std::size_t>(group)]) return false;
    }
    return true;
}
static_assert(GroupsAreTogether(), "each group's fields follow each other");

// kMaxGroupDepth sizes the arrays in which the JSON rendering keeps its open groups, and they are
// filled without a bounds check. The deepest chain is profile, v5, header, with a depth of 3; the
// record itself does not count.
constexpr bool NestedAtMostTheMost() {
    for (const GroupInfo& info : kGroups) {
        int depth = 0;
        for (Group g = info.group; g != G::kRecord; g = ParentOf(g)) ++depth;
        if (depth > kMaxGroupDepth) return false;
    }
    return true;
}
static_assert(NestedAtMostTheMost(), "no group nested deeper than kMaxGroupDepth");

// Compares characters, since equal literals need not share an address and strcmp cannot be used in
// a constant expression. "gamma" and "gamma_decimal" part where one ends and the other has an
// underscore, so they differ.
constexpr bool SameKey(const char* a, const char* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

// Neighbouring rows with the same group and key are the elements of one JSON array, while in CSV
// each can have a column of its own: "red_range" is an array of two in JSON and red_min and
// red_max in CSV.
constexpr bool OneArray(const Field& a, const Field& b) {
    return a.group == b.group && SameKey(a.key, b.key);
}

// An element after the first is written without a key, so the rows of one array must be present or
// absent together. Those in the table are all Always.
struct ArrayPlaces {
    ArrayPlace place[kFieldCount];
};

constexpr ArrayPlaces PlaceInArrays() {
    ArrayPlaces places{};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const bool next = i > 0 && OneArray(kFields[i - 1], kFields[i]);
        // A middle element also matches the row after it, so next has to be ruled out first or it
        // would open a second array. The three rows of "gamma" become kFirst, kNext, kNext, and
        // "gamma_decimal" starts again with kFirst.
        const bool first = !next && i + 1 < kFieldCount && OneArray(kFields[i], kFields[i + 1]);
        places.place[i] = next ? ArrayPlace::kNext : first ? ArrayPlace::kFirst : ArrayPlace::kNone;
    }
    return places;
}
constexpr ArrayPlaces kArrayPlaces = PlaceInArrays();

}  // namespace

const GroupInfo& GroupOf(Group group) { return kGroups[static_cast<std::size_t>(group)]; }

bool InRecord(const Field& field) { return FieldInRecord(field); }
bool InMember(const Field& field) { return FieldInMember(field); }

std::size_t RecordFieldCount() { return kFieldCount; }
// The index is not checked: it must be below RecordFieldCount(). ArrayPlaceOf takes the same
// index, so a walk over the fields can use one counter for both.
const Field& RecordField(std::size_t index) { return kFields[index]; }

ArrayPlace ArrayPlaceOf(std::size_t index) { return kArrayPlaces.place[index]; }

std::size_t CsvColumnCount() { return kColumnCount; }
// The column must be below CsvColumnCount(). The header and the rows both come through here, which
// keeps each name above its values.
const Field& CsvColumnField(std::size_t column) { return kFields[kColumnOrder.field[column]]; }

}  // namespace qbs

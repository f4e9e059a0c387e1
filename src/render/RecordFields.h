// The fields of a bitmap's record as JSON and CSV write it: one table that says, for each field,
// where JSON puts it, which CSV column holds it, how its value is read and when it is null. Both
// renderings are written from the table, so a field is named, read and judged in one place.
#ifndef QBS_RECORD_FIELDS_H
#define QBS_RECORD_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "render/JsonWriter.h"
#include "report/BitmapAnalysis.h"

namespace qbs {

// The JSON objects that hold the fields; each but kRecord sits inside its parent (GroupOf).
enum class Group : uint8_t {
    kRecord,  // the line's own object
    kError,
    kFileHeader,
    kInfoHeader,
    kHeader,
    kHeaderPalette,
    kMasks,
    kV4,
    kV5,
    kProfile,
    kGlosses,
    kImage,
    kColorDepth,
    kPalette,
    kPixelData,
    kSample,
    kDecoded,
    kStructure,
};

// How a field or a group is there for one bitmap: with its value, as null, or not at all (JSON
// leaves the key out). A CSV cell holds a value only where the field and every group around it
// are kShown; otherwise it is empty.
enum class Presence : uint8_t { kAbsent, kNull, kShown };

using PresenceRule = Presence (*)(const BitmapAnalysis&);

struct GroupInfo {
    Group group;
    const char* key;  // in the parent object
    Group parent;
    PresenceRule presence;  // as an object, as null, or not at all
    bool inMembers;  // a member of a bitmap array has it too
};

const GroupInfo& GroupOf(Group group);

// The most groups around a field: a header's profile, inside v5, inside header.
constexpr int kMaxGroupDepth = 3;

// One value as a field reads it.
struct Value {
    enum class Kind : uint8_t {
        kUnsigned,
        kSigned,
        kReal,   // not finite: null in JSON, an empty cell in CSV
        kTruth,  // true or false
        kText,
        kErrorLine,  // the text report's error line without its newline, written by the renderer
        kCodes,      // anomaly codes: a JSON array of strings, one CSV cell joined by ';'
        kMembers,    // the bitmaps of an array: a JSON array of objects, their number in CSV
    };
    Kind kind = Kind::kUnsigned;
    uint64_t number = 0;  // kUnsigned, kTruth (0 or 1)
    AnomalySet codes = 0;
    const ArrayMembers* members = nullptr;
    int64_t signedNumber = 0;
    double real = 0;

    std::string_view Text() const { return made_ ? std::string_view(short_, size_) : text_; }

    static Value Unsigned(uint64_t value);
    static Value Signed(int64_t value);
    static Value Real(double value);
    static Value Truth(bool value);
    // A text that outlives the writing of the record: a name from a table, the path.
    static Value Text(std::string_view text);
    // A short text made for this value, copied into it (at most kShortText bytes): the renderings
    // take no memory that cannot fail softly.
    static constexpr std::size_t kShortText = 32;
    static Value ShortText(std::string_view text);
    static Value ErrorLine();
    static Value Codes(AnomalySet codes);
    static Value Members(const ArrayMembers& members);

private:
    std::string_view text_;
    char short_[kShortText];  // its first size_ bytes, when made_
    uint8_t size_ = 0;
    bool made_ = false;
};

// Where a field of the record's own object (Group::kRecord) is written: in the record, in each
// member of a bitmap array, or in both. A field of another group is where its group is.
enum class Scope : uint8_t { kRecord, kMember, kBoth };

// Fields of one group that follow each other with one key are the elements of one JSON array
// under it, each with a CSV column of its own.
struct Field {
    Group group;
    const char* key;   // JSON key in the group's object
    int column;        // the CSV column, from 0; kNoColumn for a field of JSON's alone
    const char* name;  // the CSV column's name
    PresenceRule presence;
    // The value; a field that JSON nests deeper than a flat value (arrays of arrays or of
    // objects) is JSON's alone and writes itself with writeJson instead.
    Value (*read)(const BitmapAnalysis&);
    void (*writeJson)(JsonWriter&, const BitmapAnalysis&);
    Scope scope = Scope::kRecord;
};

// Whether a field is written in the record itself, and in each member of a bitmap array.
bool InRecord(const Field& field);
bool InMember(const Field& field);

constexpr int kNoColumn = -1;

// The fields in JSON's order, each group's fields together.
std::size_t RecordFieldCount();
const Field& RecordField(std::size_t index);

// Where a field stands in a JSON array of the fields that follow each other with its key.
enum class ArrayPlace : uint8_t { kNone, kFirst, kNext };
ArrayPlace ArrayPlaceOf(std::size_t index);

// The CSV columns in order, each a field's.
std::size_t CsvColumnCount();
const Field& CsvColumnField(std::size_t column);

}  // namespace qbs

#endif

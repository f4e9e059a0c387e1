#include "render/DataFormats.h"

#include <cmath>
#include <string_view>

#include "render/CsvField.h"
#include "render/JsonWriter.h"
#include "render/RecordFields.h"
#include "render/ShownName.h"
#include "report/FailureReason.h"
#include "report/ReportSections.h"
#include "report/Verdict.h"

namespace qbs {
namespace {

// Calls each with the code of every anomaly in the set, once and in the order of the enumerators,
// so JSON, CSV and the check line list them alike. It counts from 0 to kAnomalyCount - 1, which
// means the enumerators must stay contiguous from 0 and the count must grow with them.
template <typename Each>
void ForEachAnomaly(AnomalySet anomalies, Each each) {
    for (uint32_t i = 0; i < kAnomalyCount; ++i) {
        const Anomaly anomaly = static_cast<Anomaly>(i);
        if (Contains(anomalies, anomaly)) each(AnomalyCode(anomaly));
    }
}

void WriteFields(JsonWriter& json, ReportText& out, const BitmapAnalysis& analysis, bool member);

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

// out is the text that json writes into.
void WriteJsonValue(JsonWriter& json, ReportText& out, const BitmapAnalysis& analysis,
                    const Value& value) {
    switch (value.kind) {
        case Value::Kind::kUnsigned: return json.Unsigned(value.number);
        case Value::Kind::kSigned: return json.Signed(value.signedNumber);
        case Value::Kind::kReal: return json.Double(value.real);
        case Value::Kind::kTruth: return json.Bool(value.number != 0);
        case Value::Kind::kText: return json.String(value.Text());
        case Value::Kind::kErrorLine: {
            ReportText line;
            return json.String(ErrorMessage(analysis, line, out));
        }
        case Value::Kind::kCodes:
            json.Begin('[');
            ForEachAnomaly(value.codes, [&json](const char* code) { json.String(code); });
            return json.End(']');
        case Value::Kind::kMembers:
            json.Begin('[');
            for (const BitmapAnalysis& member : *value.members) {
                json.Begin('{');
                WriteFields(json, out, member, true);
                json.End('}');
            }
            return json.End(']');
    }
}

void AppendCsvValue(ReportText& out, const BitmapAnalysis& analysis, const Value& value) {
    switch (value.kind) {
        case Value::Kind::kUnsigned:
            return out.Print("%llu", static_cast<unsigned long long>(value.number));
        case Value::Kind::kSigned:
            return out.Print("%lld", static_cast<long long>(value.signedNumber));
        case Value::Kind::kReal:
            if (std::isfinite(value.real)) AppendDouble(out, value.real);
            return;
        case Value::Kind::kTruth: return out.Put(value.number != 0 ? "true" : "false");
        case Value::Kind::kText: return AppendCsvField(out, value.Text());
        case Value::Kind::kErrorLine: {
            ReportText line;
            return AppendCsvField(out, ErrorMessage(analysis, line, out));
        }
        case Value::Kind::kCodes: {
            ReportText codes;
            ForEachAnomaly(value.codes, [&codes](const char* code) {
                if (codes.size() != 0) codes.Append(";", 1);
                codes.Put(code);
            });
            if (codes.failed()) out.MarkFailed();
            return AppendCsvField(out, std::string_view(codes.data(), codes.size()));
        }
        case Value::Kind::kMembers:
            return out.Print("%zu", value.members->size());
    }
}

// The groups open around the field being written, from the record outwards; a group that is
// null or absent is entered too, but nothing inside it is written.
class OpenGroups {
public:
    OpenGroups(JsonWriter& json, const BitmapAnalysis& analysis)
        : json_(json), analysis_(analysis) {}

    // Closes the groups that do not hold group and opens those that do; true when group and
    // every group around it are objects, so that its fields are written.
    bool Enter(Group group) {
        // Most fields are in the group of the field before them.
        if (open_ == 0 && group == Group::kRecord) return true;
        if (open_ > 0 && levels_[open_ - 1].group == group) return levels_[open_ - 1].written;
        Group chain[kMaxDepth];
        unsigned depth = 0;
        for (Group g = group; g != Group::kRecord; g = GroupOf(g).parent) chain[depth++] = g;
        // chain holds group and its parents, innermost first; levels_ holds them outermost first.
        unsigned kept = 0;
        while (kept < open_ && kept < depth && levels_[kept].group == chain[depth - 1 - kept]) {
            ++kept;
        }
        while (open_ > kept) {
            if (levels_[--open_].written) json_.End('}');
        }
        for (; open_ < depth; ++open_) {
            const Group g = chain[depth - 1 - open_];
            const bool outerWritten = open_ == 0 || levels_[open_ - 1].written;
            const Presence presence =
                outerWritten ? GroupOf(g).presence(analysis_) : Presence::kAbsent;
            if (presence != Presence::kAbsent) json_.Key(GroupOf(g).key);
            if (presence == Presence::kNull) json_.Null();
            if (presence == Presence::kShown) json_.Begin('{');
            levels_[open_] = {g, presence == Presence::kShown};
        }
        return open_ == 0 || levels_[open_ - 1].written;
    }

private:
    static constexpr unsigned kMaxDepth = kMaxGroupDepth;
    struct Level {
        Group group;
        bool written;
    };
    JsonWriter& json_;
    const BitmapAnalysis& analysis_;
    Level levels_[kMaxDepth] = {};
    // Unsigned, so that the compiler sees no index below the array in the loops above.
    unsigned open_ = 0;
};

// Whether a field has its value in a CSV cell: it and every group around it are there.
bool ShownInCsv(const Field& field, const BitmapAnalysis& analysis) {
    if (field.presence(analysis) != Presence::kShown) return false;
    for (Group g = field.group; g != Group::kRecord; g = GroupOf(g).parent) {
        if (GroupOf(g).presence(analysis) != Presence::kShown) return false;
    }
    return true;
}

// The fields of the record's own object, or of the object of one bitmap that an array holds.
void WriteFields(JsonWriter& json, ReportText& out, const BitmapAnalysis& analysis, bool member) {
    const auto inScope = [member](const Field& field) {
        return member ? InMember(field) : InRecord(field);
    };
    OpenGroups groups(json, analysis);
    bool inArray = false;  // an array is open: its elements are written without their key
    for (std::size_t i = 0; i < RecordFieldCount(); ++i) {
        const Field& field = RecordField(i);
        if (!inScope(field)) continue;
        const ArrayPlace place = ArrayPlaceOf(i);
        if (inArray && place != ArrayPlace::kNext) {
            json.End(']');
            inArray = false;
        }
        if (!groups.Enter(field.group)) continue;
        const Presence presence = field.presence(analysis);
        if (presence == Presence::kAbsent) continue;
        if (place != ArrayPlace::kNext) json.Key(field.key);
        if (place == ArrayPlace::kFirst) {
            json.Begin('[');
            inArray = true;
        }
        if (presence == Presence::kNull) json.Null();
        else if (field.writeJson != nullptr) field.writeJson(json, analysis);
        else WriteJsonValue(json, out, analysis, field.read(analysis));
    }
    if (inArray) json.End(']');
    groups.Enter(Group::kRecord);
}

}  // namespace

bool PassesCheck(const BitmapAnalysis& analysis, Severity failOn) {
    return HasVerdict(analysis) && Verdict(analysis) < failOn;
}

void WriteJsonLine(ReportText& out, const BitmapAnalysis& analysis) {
    JsonWriter json(out);
    json.Begin('{');
    WriteFields(json, out, analysis, false);
    json.End('}');
    out.Append("\n", 1);
}

void WriteCsvHeader(ReportText& out) {
    for (std::size_t column = 0; column < CsvColumnCount(); ++column) {
        if (column != 0) out.Append(",", 1);
        out.Put(CsvColumnField(column).name);
    }
    out.Append("\r\n", 2);
}

void WriteCsvRow(ReportText& out, const BitmapAnalysis& analysis) {
    for (std::size_t column = 0; column < CsvColumnCount(); ++column) {
        if (column != 0) out.Append(",", 1);
        const Field& field = CsvColumnField(column);
        // An empty cell is a value that does not exist.
        if (ShownInCsv(field, analysis)) AppendCsvValue(out, analysis, field.read(analysis));
    }
    out.Append("\r\n", 2);
}

void WriteCheckLine(ReportText& out, const BitmapAnalysis& analysis, CheckPath form) {
    const std::string_view stored = analysis.path != nullptr ? analysis.path : "";
    if (form == CheckPath::kNulTerminated) {
        out.Append(stored.data(), stored.size());
        out.Append("", 1);
    } else {
        AppendShownName(out, stored);
        out.Put(": ");
    }
    const AnomalySet codes = VerdictCodes(analysis);
    if (!HasVerdict(analysis)) {
        out.Put("failed: ");
        ReportText reason;
        AppendFailureReason(reason, analysis);
        if (reason.failed()) out.MarkFailed();
        AppendOneLineText(out, std::string_view(reason.data(), reason.size()));
    } else if (codes == 0) {
        out.Put("ok");
    } else {
        out.Put(SeverityName(Verdict(analysis)));
        const char* separator = ": ";
        ForEachAnomaly(codes, [&](const char* code) {
            out.Put(separator);
            out.Put(code);
            separator = ", ";
        });
    }
    out.Append("\n", 1);
}

}  // namespace qbs

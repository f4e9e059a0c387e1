// A small JSON writer over the report's text buffer: the commas between members, numbers that
// read back exactly, and strings escaped for any bytes a file name may hold.
#ifndef QBS_JSON_WRITER_H
#define QBS_JSON_WRITER_H

#include <cmath>
#include <cstdint>
#include <string_view>

#include "report/ReportText.h"

namespace qbs {

// The shortest digits that read back as the same double; always with a point or an exponent, so
// that a reader takes it as a floating-point number (and -0.0 keeps its sign).
void AppendDouble(ReportText& out, double value);

void AppendHexCode(ReportText& out, unsigned red, unsigned green, unsigned blue);

// Writes a JSON object or array, putting the commas between members.
class JsonWriter {
public:
    explicit JsonWriter(ReportText& out) : out_(out) {}

    void Begin(char bracket) {
        Separate();
        out_.Append(&bracket, 1);
        first_[++depth_] = true;
    }
    void End(char bracket) {
        out_.Append(&bracket, 1);
        --depth_;
    }
    void Key(const char* name) {
        Separate();
        out_.Print("\"%s\":", name);
        afterKey_ = true;
    }
    void Null() { Raw("null"); }
    void Bool(bool value) { Raw(value ? "true" : "false"); }
    void Unsigned(uint64_t value) {
        Separate();
        out_.Print("%llu", static_cast<unsigned long long>(value));
    }
    void Signed(int64_t value) {
        Separate();
        out_.Print("%lld", static_cast<long long>(value));
    }
    void Double(double value) {
        if (!std::isfinite(value)) return Null();
        Separate();
        AppendDouble(out_, value);
    }
    void HexCode(unsigned red, unsigned green, unsigned blue) {
        Separate();
        AppendHexCode(out_, red, green, blue);
    }
    // A byte that is not part of well-formed UTF-8 (a Linux file name may hold any) is written as
    // the escape of its surrogate-escaped form, \udcXY, which os.fsencode turns back into the byte.
    void String(std::string_view text);

private:
    void Raw(const char* text) {
        Separate();
        out_.Put(text);
    }
    void Separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (depth_ >= 0 && !first_[depth_]) out_.Append(",", 1);
        if (depth_ >= 0) first_[depth_] = false;
    }

    ReportText& out_;
    // One flag per open object or array: nesting is shallow in every rendering.
    bool first_[8] = {};
    int depth_ = -1;
    bool afterKey_ = false;
};

}  // namespace qbs

#endif

/*
 * Checks a whole text against the JSON grammar in one forward pass and collects the outermost
 * object's member names on the way. Each parsing method starts at the shared position, moves it
 * past what it accepts and returns false at the first mismatch, which ends the whole read; nothing
 * backtracks. Objects and arrays recurse through Value, which passes no key list down, so nested
 * names are checked but not kept.
 */
#include "JsonKeys.h"

#include <cstddef>

namespace bmpreport {
namespace {

// Bounds the recursion, and so the stack, whatever the text holds. The outermost object is level
// 1, so a bracket that would open level 65 fails the read.
constexpr int kDeepest = 64;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool Object(std::vector<std::string>* keys) {
        SkipSpace();
        if (!Take('{')) return false;
        if (!Members(keys, 1)) return false;
        SkipSpace();
        return at_ == text_.size();
    }

private:
    // After the '{': the members and the '}'.
    bool Members(std::vector<std::string>* keys, int depth) {
        SkipSpace();
        if (Take('}')) return true;
        for (;;) {
            SkipSpace();
            const std::size_t start = at_ + 1;
            if (!String()) return false;
            // The raw text between the quotes, escapes left undecoded and duplicates kept. In
            // {"ab":1} start is 2 and at_ is 5 after String, so two characters are taken.
            if (keys != nullptr) keys->emplace_back(text_.substr(start, at_ - 1 - start));
            SkipSpace();
            if (!Take(':') || !Value(depth)) return false;
            SkipSpace();
            if (Take('}')) return true;
            if (!Take(',')) return false;
        }
    }

    bool Elements(int depth) {
        SkipSpace();
        if (Take(']')) return true;
        for (;;) {
            // A value must follow each comma, so [1,] fails: the bracket reaches Number, which
            // finds no digit.
            if (!Value(depth)) return false;
            SkipSpace();
            if (Take(']')) return true;
            if (!Take(',')) return false;
        }
    }

    bool Value(int depth) {
        SkipSpace();
        if (at_ == text_.size()) return false;
        switch (text_[at_]) {
            case '{': ++at_; return depth < kDeepest && Members(nullptr, depth + 1);
            case '[': ++at_; return depth < kDeepest && Elements(depth + 1);
            case '"': return String();
            case 't': return Word("true");
            case 'f': return Word("false");
            case 'n': return Word("null");
            default: return Number();
        }
    }

    bool String() {
        if (!Take('"')) return false;
        while (at_ < text_.size()) {
            // Unsigned, since bytes from 0x80 up would be negative where char is signed and be
            // refused as control characters below.
            const unsigned char c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (at_ == text_.size()) return false;
            const char escaped = text_[at_++];
            if (escaped == 'u') {
                for (int i = 0; i < 4; ++i) {
                    if (at_ == text_.size() || !IsHexDigit(text_[at_++])) return false;
                }
            } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
                return false;
            }
        }
        return false;
    }

    bool Number() {
        Take('-');
        // For 01 this takes the 0 and succeeds; the 1 left over then fails the caller, which
        // expects a comma or a closing bracket.
        if (Take('0')) {
            // No leading zeros.
        } else if (!Digits()) {
            return false;
        }
        if (Take('.') && !Digits()) return false;
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (!Digits()) return false;
        }
        return true;
    }

    bool Digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > start;
    }

    bool Word(std::string_view word) {
        // compare stops at the end of the text, so a cut-off word is merely unequal.
        if (text_.compare(at_, word.size(), word) != 0) return false;
        at_ += word.size();
        return true;
    }

    bool Take(char c) {
        if (at_ == text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    void SkipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    static bool IsHexDigit(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

bool ReadObjectKeys(std::string_view text, std::vector<std::string>* keys) {
    // Names from an earlier call go first. After false, keys may still hold those read before the
    // mismatch.
    keys->clear();
    return Reader(text).Object(keys);
}

}  // namespace bmpreport

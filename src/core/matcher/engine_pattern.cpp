#include "core/matcher/engine_pattern.h"

#include <algorithm>
#include <initializer_list>

namespace lorvane {
namespace {

// A line starts at the start of the subject or behind a CR or LF, and ends before a CR, an LF or
// the end of the subject; the place between the CR and the LF of one line end is neither.
constexpr std::string_view kLineStart = "(?:(?<![^\\r\\n])(?!(?<=\\r)\\n))";
constexpr std::string_view kLineEnd = "(?:(?![^\\r\\n])(?!(?<=\\r)\\n))";

bool IsWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '=';
}

// Walks the pattern once, copying it and replacing the anchors that stand as anchors. Everything
// whose bytes are not metacharacters there (classes, escapes, quoted runs, comments, verb names,
// callout texts) is copied as it is.
class Translator {
  public:
    Translator(std::string_view pattern, bool multiline) : in_(pattern), multiline_(multiline) {}

    std::optional<std::string> Run() {
        out_.reserve(in_.size() + 16);
        CopyStartOptions();
        out_.append("(?C)(?:");
        while (at_ < in_.size()) {
            switch (in_[at_]) {
                case '\\':
                    if (at_ + 1 == in_.size()) return std::nullopt;
                    CopyEscape();
                    break;
                case '[':
                    CopyClass();
                    break;
                case '(':
                    CopyGroupOpening();
                    break;
                case '^':
                    Anchor(kLineStart);
                    break;
                case '$':
                    Anchor(kLineEnd);
                    break;
                default:
                    Copy(1);
            }
        }
        if (quoteOpen_) out_.append("\\E");
        out_.push_back(')');
        return std::move(out_);
    }

  private:
    bool LooksAt(std::string_view part) const { return in_.substr(at_, part.size()) == part; }

    void Copy(size_t bytes) {
        out_.append(in_.substr(at_, bytes));
        at_ += bytes;
    }

    // Copies up to and including the first `end` at or after `from` bytes ahead, or to the end;
    // false when there is no `end`.
    bool CopyThrough(std::string_view end, size_t from = 0) {
        size_t found = in_.find(end, at_ + from);
        Copy(found == std::string_view::npos ? in_.size() - at_ : found + end.size() - at_);
        return found != std::string_view::npos;
    }

    // "(*UTF)", "(*LIMIT_MATCH=9)" and the like only count at the very start of a pattern.
    void CopyStartOptions() {
        while (LooksAt("(*")) {
            size_t end = at_ + 2;
            while (end < in_.size() && IsWordByte(in_[end])) ++end;
            if (end == at_ + 2 || end >= in_.size() || in_[end] != ')') return;
            Copy(end + 1 - at_);
        }
    }

    void Anchor(std::string_view assertion) {
        if (multiline_) {
            out_.append(assertion);
            ++at_;
        } else {
            Copy(1);
        }
    }

    // At a backslash with at least one byte behind it.
    void CopyEscape() {
        char next = in_[at_ + 1];
        if (next == 'Q') {
            quoteOpen_ = !CopyThrough("\\E", 2);
        } else if ((next == 'p' || next == 'P') && LooksAt(next == 'p' ? "\\p{" : "\\P{")) {
            CopyThrough("}", 3);  // "\p{^Lu}" holds a caret of its own
        } else if (next == 'c') {
            Copy(std::min<size_t>(3, in_.size() - at_));  // "\c^" is a control character
        } else if (next == 'C') {
            // PCRE2's "\C" is one byte, half of a Chinese character; the rules' engine knows no
            // such escape, so it is the letter, as other escaped letters without a meaning are.
            out_.push_back('C');
            at_ += 2;
        } else {
            Copy(2);
        }
    }

    // A class runs to the first "]" that is not its first member, escaped or part of "[:name:]".
    void CopyClass() {
        Copy(1);
        if (LooksAt("^")) Copy(1);
        if (LooksAt("]")) Copy(1);
        while (at_ < in_.size()) {
            if (in_[at_] == ']') {
                Copy(1);
                return;
            }
            if (in_[at_] == '\\' && at_ + 1 < in_.size()) {
                CopyEscape();
            } else if (LooksAt("[:") && in_.find(":]", at_ + 2) != std::string_view::npos) {
                CopyThrough(":]", 2);
            } else {
                Copy(1);
            }
        }
    }

    void CopyGroupOpening() {
        if (LooksAt("(?#")) {
            CopyThrough(")");
        } else if (LooksAt("(?^")) {
            Copy(3);  // an option reset, not an anchor
        } else if (LooksAt("(?C")) {
            CopyCallout();
        } else if (LooksAt("(*")) {
            CopyVerb();
        } else {
            Copy(1);
        }
    }

    // "(?C1)", or a callout text between delimiters, which may be "^" or "$"; a doubled delimiter
    // stands for itself.
    void CopyCallout() {
        Copy(3);
        if (at_ >= in_.size()) return;
        char open = in_[at_];
        if (std::string_view("`'\"^%#${").find(open) == std::string_view::npos) {
            CopyThrough(")");
            return;
        }
        const char close = open == '{' ? '}' : open;
        Copy(1);
        while (at_ < in_.size()) {
            if (in_[at_] != close) {
                Copy(1);
            } else if (at_ + 1 < in_.size() && in_[at_ + 1] == close) {
                Copy(2);
            } else {
                Copy(1);
                break;
            }
        }
        CopyThrough(")");
    }

    // A verb's name ("(*MARK:^)") is copied whole; "(*pla:" and the like open an assertion whose
    // content is pattern.
    void CopyVerb() {
        size_t end = at_ + 2;
        while (end < in_.size() && IsWordByte(in_[end])) ++end;
        std::string_view word = in_.substr(at_ + 2, end - at_ - 2);
        bool namedVerb = false;
        for (std::string_view verb : {"", "MARK", "PRUNE", "SKIP", "THEN"})
            namedVerb |= word == verb;
        if (end < in_.size() && in_[end] == ':' && namedVerb) {
            CopyThrough(")");
        } else {
            Copy(end - at_);
        }
    }

    std::string_view in_;
    bool multiline_;
    size_t at_ = 0;
    std::string out_;
    bool quoteOpen_ = false;  // a "\Q" without its "\E" runs to the end
};

}  // namespace

std::optional<std::string> EnginePattern(std::string_view pattern, bool multiline) {
    return Translator(pattern, multiline).Run();
}

}  // namespace lorvane

#include "core/download/chapter_text.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// The program's cleanup table, replaced text and replacement, as the chapter task has always
// applied it: one pass per pair, in this order, ASCII letter case ignored, then every
// "\r\n\r\n\r\n" made "\r\n" and every "\r\n\r\n" made "\r\n". (Its second "&ldquo;" and "<br />"
// pairs find nothing left.) CleanChapterText gives the same in one pass; the test compares them.
//   &lsquo; ‘   &rsquo; ’   &mdash; —   &hellip; …   &quot; "   &ldquo; “   &rdquo; ”   &nbsp; " "
//   <p> </p> <br /> <br/> </br> <br>: "\r\n"        ????: four spaces
//
// Why one pass gives the same: every replaced text starts with "&", "<" or "?", bytes that never
// follow a lead byte's own text, and no replacement makes a text another pair replaces, but for
// the one case of "&nbsp;" becoming the space of "<br />" ("<br&nbsp;/>"), handled there.

struct Entity {
    std::string_view name;  // between "&" and ";", lower case
    std::string_view utf8;
};
constexpr Entity kEntities[] = {
    {"lsquo", "‘"}, {"rsquo", "’"}, {"mdash", "—"}, {"hellip", "…"},
    {"quot", "\""}, {"ldquo", "“"}, {"rdquo", "”"}, {"nbsp", " "},
};

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// A text of up to eight bytes to be found with one comparison of eight: ASCII letters in any
// case, every other byte as it is. In the places of letters the 0x20 bit is set before comparing,
// which makes a capital its small letter and no other byte a letter; elsewhere it is left alone
// (0x1B with it set would pass for ";").
struct WordPattern {
    uint64_t bytes = 0;  // the text, letters in lower case
    uint64_t fold = 0;   // 0x20 in the places of letters
    uint64_t keep = 0;   // 0xFF in the places of the text's bytes
    size_t length = 0;

    constexpr WordPattern() = default;
    constexpr explicit WordPattern(std::string_view text) {
        for (char c : text) *this = Then(c);
    }
    // This text with `c` after it.
    constexpr WordPattern Then(char c) const {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const int shift = static_cast<int>(8 * length);
        WordPattern longer = *this;
        longer.bytes |= uint64_t{static_cast<unsigned char>(letter ? c | 0x20 : c)} << shift;
        longer.fold |= uint64_t{letter ? 0x20u : 0u} << shift;
        longer.keep |= uint64_t{0xFF} << shift;
        ++longer.length;
        return longer;
    }
    bool Matches(uint64_t word) const { return ((word | fold) & keep) == bytes; }
};

// The eight bytes of `text` from `at`, little end first, zeros past its end (no pattern holds one).
uint64_t WordAt(std::string_view text, size_t at) {
    uint64_t word = 0;
    if (at < text.size())
        std::memcpy(&word, text.data() + at, std::min<size_t>(8, text.size() - at));
    return word;
}

// The entities' names with their ";", in the order of kEntities.
constexpr auto kEntityPatterns = [] {
    std::array<WordPattern, std::size(kEntities)> patterns;
    for (size_t k = 0; k < patterns.size(); ++k) {
        patterns[k] = WordPattern(kEntities[k].name).Then(';');
    }
    return patterns;
}();

constexpr WordPattern kLineBreakTags[] = {
    WordPattern("<p>"),   WordPattern("</p>"),  WordPattern("<br />"),
    WordPattern("<br/>"), WordPattern("</br>"), WordPattern("<br>"),
};
// "<br" "&nbsp;" "/>": the entity's space completes "<br />". Eleven bytes, in two words.
constexpr WordPattern kSpacedBreakHead("<br&nbsp");
constexpr WordPattern kSpacedBreakTail(";/>");

// Collects the cleaned text, folding runs of line breaks as the two replacements in turn do: a run
// of k keeps k/3 + k%3 after the first and half of that, rounded up, after the second.
class CleanText {
  public:
    explicit CleanText(size_t capacity) { text_.reserve(capacity); }

    void Break() { ++breaks_; }
    void Append(std::string_view part) {
        if (part.empty()) return;  // two replacements side by side: a run of breaks goes on
        Flush();
        text_.append(part);
    }
    std::string Take() {
        Flush();
        return std::move(text_);
    }

  private:
    void Flush() {
        const size_t afterFirst = breaks_ / 3 + breaks_ % 3;
        for (size_t kept = (afterFirst + 1) / 2; kept > 0; --kept) text_.append("\r\n");
        breaks_ = 0;
    }

    std::string text_;
    size_t breaks_ = 0;
};

// The length of the line-break tag at `at` ("<" seen), 0 when there is none.
size_t TagLength(std::string_view text, size_t at) {
    const uint64_t word = WordAt(text, at);
    for (const WordPattern& tag : kLineBreakTags) {
        if (tag.Matches(word)) return tag.length;
    }
    if (kSpacedBreakHead.Matches(word) && kSpacedBreakTail.Matches(WordAt(text, at + 8))) return 11;
    return 0;
}

}  // namespace

std::string CleanChapterText(std::string_view text) {
    static const std::array<std::string, std::size(kEntities)> replacements = [] {
        std::array<std::string, std::size(kEntities)> gbk;
        for (size_t k = 0; k < gbk.size(); ++k) gbk[k] = Utf8ToGbk(kEntities[k].utf8);
        return gbk;
    }();
    CleanText out(text.size());
    size_t copied = 0;  // text before this is in `out`, or replaced
    size_t at = 0;
    auto replace = [&](size_t length) {
        out.Append(text.substr(copied, at - copied));
        at += length;
        copied = at;
    };
    while (at < text.size()) {
        // Eight bytes of 0x80 or above are four whole characters (common Chinese ones are), so
        // they are stepped over at once.
        uint64_t eight = 0;
        if (text.size() - at >= 8) {
            std::memcpy(&eight, text.data() + at, 8);
            if ((eight & kHighBits) == kHighBits) {
                at += 8;
                continue;
            }
        }
        const char c = text[at];
        if (static_cast<unsigned char>(c) >= 0x80) {
            at += 2;  // a lead byte takes the next byte with it, whatever it is
            continue;
        }
        if (c != '&' && c != '<' && c != '?' && c != '\r') {
            ++at;
            continue;
        }
        if (c == '&') {
            const uint64_t word = WordAt(text, at + 1);
            size_t found = 0;
            while (found < std::size(kEntities) && !kEntityPatterns[found].Matches(word)) ++found;
            if (found < std::size(kEntities)) {
                replace(kEntities[found].name.size() + 2);
                out.Append(replacements[found]);
                continue;
            }
        } else if (c == '<') {
            if (const size_t length = TagLength(text, at)) {
                replace(length);
                out.Break();
                continue;
            }
        } else if (c == '?' && text.substr(at, 4) == "????") {
            replace(4);
            out.Append("    ");
            continue;
        } else if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            replace(2);
            out.Break();
            continue;
        }
        ++at;
    }
    at = std::min(at, text.size());
    out.Append(text.substr(copied, at - copied));
    return out.Take();
}

std::string ChapterFileText(std::string_view title, std::string_view body) {
    std::string text;
    text.reserve(title.size() + 2 + body.size());
    text.append(title).append("\r\n").append(body);
    return CleanChapterText(text);
}

std::string ChapterTitleLine(std::string_view title) {
    std::string text(title);
    // Cleaned the line break kept: a run of breaks after the title always leaves at least one.
    std::string line = CleanChapterText(text.append("\r\n"));
    line.resize(line.find("\r\n"));
    return line;
}

}  // namespace lorvane

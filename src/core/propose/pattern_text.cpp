/*
 * Builds regular-expression text from GBK page text. MarkupPattern walks markup and splits it into
 * comments, tags and the text between them; TagEnd finds where each tag ends, and TagPattern turns
 * the tag into a pattern. That pattern keeps the tag's literal parts and loosens its blanks and
 * its page-specific quoted values. LiteralPattern escapes a run of text and steps over each
 * two-byte GBK character whole through CharLength. LeadingText uses the same tag scan to find the
 * first text in markup, and CountMatches turns a PatternMatcher search into one count.
 */
#include "core/propose/pattern_text.h"

#include <algorithm>
#include <cstring>

#include "core/matcher/pattern_matcher.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// The end of the tag that starts at `at` ("<" seen): past its ">", quoted values stepped over;
// the end of the markup when it has none.
size_t TagEnd(std::string_view markup, size_t at) {
    // Holds the quote whose value is being stepped over, 0 outside any value, so the ">" in
    // title='a>b' does not end the tag.
    char quote = 0;
    // Stepping by CharLength never lands on a trail byte, so one is never read as a quote or ">".
    for (size_t i = at + 1; i < markup.size(); i += CharLength(markup, i)) {
        const char c = markup[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    // An unclosed tag, or a quote that is never closed, takes the rest of the markup.
    return markup.size();
}

// A tag's pattern: as written, its blanks as any blanks, and its page-specific values as any
// value in the same quotes.
std::string TagPattern(std::string_view tag) {
    // Example: <div  class="col-4" id="b12"> becomes <div\s+class="col-4"\s+id="[^"]*">, since
    // "b12" holds two digits and "col-4" does not.
    std::string pattern;
    size_t at = 0;
    while (at < tag.size()) {
        const char c = tag[at];
        // A run of blanks of any length becomes one \s+, so spacing that differs between pages
        // still matches.
        if (IsAsciiBlank(c)) {
            while (at < tag.size() && IsAsciiBlank(tag[at])) ++at;
            pattern += "\\s+";
            continue;
        }
        if (c == '"' || c == '\'') {
            const size_t close = tag.find(c, at + 1);
            // An unclosed quote takes the rest of the tag as its value, and the pattern then gets
            // no closing quote.
            const size_t end = close == std::string_view::npos ? tag.size() : close;
            const std::string_view value = tag.substr(at + 1, end - at - 1);
            const std::string quote(1, c);
            pattern += quote;
            pattern += IsPageSpecificValue(value) ? "[^" + quote + "]*" : LiteralPattern(value);
            if (close != std::string_view::npos) pattern += quote;
            // Steps past the closing quote; for an unclosed one this is size + 1, which ends the
            // loop.
            at = end + 1;
            continue;
        }
        const size_t length = CharLength(tag, at);
        pattern += LiteralPattern(tag.substr(at, length));
        at += length;
    }
    return pattern;
}

}  // namespace

// Example: "a.b(1)" becomes "a\.b\(1\)".
std::string LiteralPattern(std::string_view text) {
    static constexpr const char* kMeta = "\\^$.|?*+()[]{}";
    std::string pattern;
    pattern.reserve(text.size() + text.size() / 4);
    for (size_t at = 0; at < text.size();) {
        const int length = CharLength(text, at);
        const char c = text[at];
        if (length == 2) {
            pattern.append(text.substr(at, 2));  // a trail byte is never a metacharacter
        } else if (c == '\r') {
            pattern += "\\r";
        } else if (c == '\n') {
            pattern += "\\n";
        } else if (c == '\t') {
            pattern += "\\t";
        } else {
            // The c != 0 test is needed because strchr finds a NUL byte as kMeta's terminator,
            // which would escape it.
            if (c != 0 && std::strchr(kMeta, c) != nullptr) pattern += '\\';
            pattern += c;
        }
        at += length;
    }
    return pattern;
}

std::string MarkupPattern(std::string_view markup, bool keepText) {
    std::string pattern;
    size_t at = 0;
    while (at < markup.size()) {
        if (markup[at] == '<') {
            // A comment becomes a lazy match of anything, line breaks included, that stops at the
            // first "-->". A comment that is never closed takes the rest of the markup.
            if (markup.substr(at, 4) == "<!--") {
                const size_t close = markup.find("-->", at + 4);
                at = close == std::string_view::npos ? markup.size() : close + 3;
                pattern += "<!--[\\s\\S]*?-->";
                continue;
            }
            const size_t end = TagEnd(markup, at);
            pattern += TagPattern(markup.substr(at, end - at));
            at = end;
            continue;
        }
        size_t end = markup.find('<', at);
        if (end == std::string_view::npos) end = markup.size();
        const std::string_view text = markup.substr(at, end - at);
        bool blank = true;
        // The text is never empty here, because it starts at a byte that is not "<".
        for (const char c : text) blank = blank && IsAsciiBlank(c);
        if (blank) {
            // \s* also matches no blanks at all, so pages whose tags touch still match.
            pattern += "\\s*";
        } else if (keepText) {
            pattern += LiteralPattern(text);
        } else {
            pattern += "[^<]*";
        }
        at = end;
    }
    return pattern;
}

// Example: "page12" is page-specific once the "2" makes a run of two digits, while "a1b2" is not,
// because "b" resets the run.
bool IsPageSpecificValue(std::string_view value) {
    int digits = 0;
    for (const char c : value) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
        // As in LiteralPattern, the c != 0 test keeps strchr from matching a NUL byte against the
        // terminator.
        if (std::strchr("/.?&=:", c) != nullptr && c != 0) return true;
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        if (digits >= 2) return true;
    }
    return false;
}

// Example: for "  <p><b>Name</b>" the blanks and both tags are skipped, and the span is {8, 12},
// which is "Name".
TextSpan LeadingText(std::string_view markup) {
    size_t at = 0;
    for (;;) {
        while (at < markup.size() && IsAsciiBlank(markup[at])) ++at;
        // When the markup holds only tags and blanks, at reaches the end and the span is empty.
        if (at >= markup.size() || markup[at] != '<') break;
        at = TagEnd(markup, at);
    }
    // find gives npos when no tag follows, and min clamps that to the end.
    size_t end = std::min(markup.find('<', at), markup.size());
    while (end > at && IsAsciiBlank(markup[end - 1])) --end;
    return {at, end};
}

// -1 lets a caller tell a refused or abandoned search apart from zero matches.
int CountMatches(PatternMatcher& matcher, std::string_view pattern, std::string_view text) {
    if (!matcher.Search(pattern, text) || matcher.HitLimit()) return -1;
    return matcher.MatchCount();
}

}  // namespace lorvane

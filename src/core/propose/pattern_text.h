// Pattern text for what a proposal found on a page: the rule's patterns are regular expressions
// (matched with letter case ignored, see core/matcher), built from the page's own text.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

// The blanks of "\s" in a pattern: space, tab, line feed, carriage return, form feed and vertical
// tab.
inline bool IsAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// A pattern that matches exactly `text` (GBK): its metacharacters escaped, tabs and line breaks
// written as \t, \r and \n so that the pattern stays on one line.
std::string LiteralPattern(std::string_view text);

// A pattern for a stretch of markup that matches it, and the same markup on the site's other
// pages: tags as written, but attribute values that name this page's things (addresses, numbers,
// Chinese text) taken as any value; comments as any comment; blanks between tags as any blanks;
// text between tags as written when `keepText`, otherwise as any text without a tag.
std::string MarkupPattern(std::string_view markup, bool keepText);

// Whether an attribute's value names the page's own things rather than the site's markup: it
// holds a number of two digits or more, a character beyond ASCII, or a "/", ".", "?", "&", "="
// or ":" (an address). A class name such as "chapter-list" or "col-4" does not.
bool IsPageSpecificValue(std::string_view value);

// Where the first text of some markup lies: past the tags and blanks it opens with, up to the
// next tag, without blanks at either end (offsets into `markup`; an empty span when it has none).
struct TextSpan {
    size_t begin = 0;
    size_t end = 0;
    bool empty() const { return begin == end; }
};
TextSpan LeadingText(std::string_view markup);

class PatternMatcher;
// How often `pattern` matches in `text`; -1 when the matcher refuses it or gives up on it.
int CountMatches(PatternMatcher& matcher, std::string_view pattern, std::string_view text);

}  // namespace lorvane

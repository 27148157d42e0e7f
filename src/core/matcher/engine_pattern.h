// A rule's pattern restated for PCRE2 where the two languages differ. Rules are written for an
// engine whose multi-line "^" and "$" see a line end at a carriage return, a line feed and the pair
// of them, while "." still matches everything but the line feed. PCRE2 ties both to one newline
// convention, so the matcher compiles with the line feed as newline and, for a multi-line search,
// states every anchor outside classes, quotes and comments as an assertion of its own.
//
// The pattern also opens with a callout, "(?C)(?:pattern)", so that the matcher hears of every
// attempt at a new start position and can keep a whole search within its time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lorvane {

// The pattern (UTF-8) as PCRE2 should compile it; nothing for a pattern that ends in a lone
// backslash, which PCRE2 would otherwise take for a literal one.
std::optional<std::string> EnginePattern(std::string_view pattern, bool multiline);

}  // namespace lorvane

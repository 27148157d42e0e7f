// A rule's regular expression run over a page. Pattern and subject are GBK; matching works on
// characters; every text handed out is GBK. Failures come back as false, 0 or empty text.
//
// The expression language is PCRE2's (UTF mode) with these choices: "." matches any character but
// the line feed (a carriage return included); "^" and "$" mark the starts and ends of lines when
// `multiline` is set, a line ending at a carriage return, a line feed or the two together,
// otherwise only the start and the very end of the subject; "\d", "\s", "\w" and "\b" are
// ASCII-only (a full-width space is not "\s"); letters fold in any script when case is ignored;
// "\uHHHH" names a character as in JavaScript; an escaped letter without a meaning of its own
// ("\y") is the letter; a back-reference to a group that took no part in the match matches the
// empty text. A global search lists non-overlapping matches left to right; after an empty match
// the next one may start at the same place only if it is not empty. Numbers of matches and groups
// start at 1.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace lorvane {

class PatternMatcher {
  public:
    PatternMatcher();
    ~PatternMatcher();
    PatternMatcher(const PatternMatcher&) = delete;
    PatternMatcher& operator=(const PatternMatcher&) = delete;

    bool Search(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                bool multiline = true, bool global = true, bool quoteMarker = false);
    int MatchCount() const;
    int GroupCount() const;
    std::string GroupText(int match, int group) const;
    std::string MatchText(int match) const;
    std::string PatternText() const;
    // The subject of the last Search with its matches (the first one only unless the search was
    // global) replaced. In the replacement "$1" or "${1}" is group 1's text (empty when the group
    // did not take part or does not exist), "$0" the whole match and "$$" a dollar sign. Empty
    // text when there is no pattern, the replacement is malformed or a limit is hit.
    std::string ReplaceMatches(std::string_view replacement) const;
    // Whether the last Search gave up on a pattern too expensive for the page: one attempt took
    // more than the engine's step or memory limits, or the whole search (all its matches) more
    // than a second. The search then ends like one without a match.
    bool HitLimit() const;
    // Why the last Search refused its pattern or stopped at a limit, in the engine's words
    // ("missing closing parenthesis", "match limit exceeded"); empty when it did neither.
    std::string ErrorMessage() const;
    // The same in Chinese (GBK), for the reader who writes the rule ("缺少右括号 )").
    std::string ErrorText() const;
    // Where the refused pattern went wrong: a 1-based character position in the pattern; 0 when
    // the last Search did not refuse its pattern.
    int ErrorPosition() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lorvane

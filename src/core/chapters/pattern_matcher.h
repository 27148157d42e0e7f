// A rule's regular expression run over a page. Pattern and subject are GBK; matching works on
// characters; every text handed out is GBK. Failures come back as false, 0 or empty text.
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
    std::string ReplaceMatches(std::string_view replacement) const;
    // Whether the last Search stopped at the engine's match or depth limit (a pattern too
    // expensive for the page); the search then ends like one without a match.
    bool HitLimit() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lorvane

// The pattern matcher with a pattern, a subject and switches from the input, under its own match,
// depth and heap limits: it must neither crash nor hang, and what it hands out must be consistent.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/matcher/pattern_matcher.h"

namespace {

void Expect(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool caseSensitive = input.ConsumeBool();
    const bool multiline = input.ConsumeBool();
    const bool global = input.ConsumeBool();
    const bool quoteMarker = input.ConsumeBool();
    const std::string replacement = input.ConsumeRandomLengthString(16);
    const std::string pattern = input.ConsumeRandomLengthString(256);
    const std::string subject = input.ConsumeRemainingBytesAsString();

    lorvane::PatternMatcher matcher;
    const bool ran =
        matcher.Search(pattern, subject, caseSensitive, multiline, global, quoteMarker);
    const int matches = matcher.MatchCount();
    Expect(ran || (matches == 0 && matcher.GroupCount() == 0 && matcher.PatternText().empty()));
    Expect(global || matches <= 1);
    // Every match is at least one character of the subject apart from the one before it.
    Expect(matches <= static_cast<int>(subject.size()) + 1);
    for (int match = 1; match <= std::min(matches, 64); ++match) {
        const std::string whole = matcher.MatchText(match);
        for (int group = 1; group <= std::min(matcher.GroupCount(), 16); ++group) {
            // A group lies inside its match, unless a lookaround took it from elsewhere.
            const std::string captured = matcher.GroupText(match, group);
            Expect(captured.size() <= subject.size());
        }
        Expect(whole.size() <= subject.size());
    }
    Expect(matcher.GroupText(matches + 1, 1).empty() && matcher.MatchText(0).empty());
    matcher.ReplaceMatches(replacement);
    return 0;
}

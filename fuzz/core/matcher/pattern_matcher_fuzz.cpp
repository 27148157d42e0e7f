// The pattern matcher with a pattern, a subject and switches from the input, under its own match,
// depth and heap limits: it must neither crash nor hang, and what it hands out must be consistent.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/matcher/pattern_matcher.h"
#include "fuzz_check.h"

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
    FUZZ_CHECK(ran || (matches == 0 && matcher.GroupCount() == 0 && matcher.PatternText().empty()));
    FUZZ_CHECK(global || matches <= 1);
    // At every place at most an empty match and a non-empty one that starts there. More means
    // matches that begin inside a character (a pattern that matches single bytes of the UTF-8
    // subject, such as "\C", splits its characters).
    FUZZ_CHECK(matches <= 2 * static_cast<int>(subject.size()) + 1);
    for (int match = 1; match <= std::min(matches, 64); ++match) {
        const std::string whole = matcher.MatchText(match);
        for (int group = 1; group <= std::min(matcher.GroupCount(), 16); ++group) {
            // A group lies inside its match, unless a lookaround took it from elsewhere.
            const std::string captured = matcher.GroupText(match, group);
            FUZZ_CHECK(captured.size() <= subject.size());
        }
        FUZZ_CHECK(whole.size() <= subject.size());
    }
    FUZZ_CHECK(matcher.GroupText(matches + 1, 1).empty() && matcher.MatchText(0).empty());
    matcher.ReplaceMatches(replacement);
    return 0;
}

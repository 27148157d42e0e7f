/*
 * Runs a rule's title, author and list patterns over the kept list page, one after another on a
 * single matcher, and records each pattern's outcome right after its search. It then cuts one
 * chosen row's chapter out of the kept chapter page with the download's own checks. The preview
 * stops at the first point where a download would have nothing to save: no rows, a page from
 * another address, an empty page, or a failed cut.
 */
#include "core/download/rule_trial.h"

#include <algorithm>

#include "core/download/chapter_checks.h"
#include "core/download/chapter_text.h"
#include "core/matcher/pattern_matcher.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

PatternTrial TrialOf(const PatternMatcher& matcher) {
    return {matcher.MatchCount(), matcher.GroupCount(), matcher.ErrorText(),
            matcher.ErrorPosition()};
}

}  // namespace

RuleTrial TryRule(const RuleTrialInput& input) {
    RuleTrial trial;
    PatternMatcher matcher;
    trial.title = FindBookTitle(matcher, input.list.titlePattern, input.listPage);
    // TrialOf reads the matcher's state from its last search, so it has to run before the next
    // search reuses the matcher.
    trial.titleSearch = TrialOf(matcher);
    trial.author = FindBookAuthor(matcher, input.list.authorPattern, input.listPage);
    trial.authorSearch = TrialOf(matcher);
    trial.chapters =
        FindChapterRows(matcher, input.list.listPattern, input.listPage, input.list.address);
    trial.listSearch = TrialOf(matcher);

    const std::vector<ChapterRow>& rows = trial.chapters.rows;
    if (rows.empty()) return trial;
    // previewRow is clamped into the rows: with 3 rows, -2 picks row 0 and 7 picks row 2.
    const size_t pick = std::min<size_t>(std::max(input.previewRow, 0), rows.size() - 1);
    const ChapterRow& row = rows[pick];
    // As the download forms it: the prefix, then the row's address as the page gave it.
    trial.previewAddress = trial.chapters.addressPrefix + row.address;
    trial.previewReady = trial.previewAddress == input.chapterAddress;
    if (!trial.previewReady) return trial;
    if (input.chapterPage.empty()) {
        trial.previewFailure.reason = FailureReason::kEmptyPage;
        return trial;
    }
    ChapterCut cut =
        CutChapter(input.chapterPage, input.leftMarker, input.rightMarker, input.blockPhrases, 0);
    if (!cut.body) {
        trial.previewFailure = std::move(cut.failure);
        return trial;
    }
    trial.previewText = ChapterFileText(row.title, *cut.body);
    trial.bodyFound = !cut.body->empty();
    return trial;
}

}  // namespace lorvane

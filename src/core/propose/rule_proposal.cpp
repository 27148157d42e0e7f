/*
 * Proposes a rule and proves it before offering it. ProposeRule fetches the list page, and
 * ReadListPage derives the list, title and author patterns from it. ProposeRule then fetches the
 * chapter pages of RowsToTry's rows; CompleteProposal derives the markers from them, and
 * TryProposal runs the rule through TryRule and the download's chapter checks. Each step stops at
 * its first failure and returns what it filled so far with the problem set. chapterPages[k] must
 * be the page of rows[tried[k]], because RowsToTry is called again at each step to pair them.
 */
#include "core/propose/rule_proposal.h"

#include <algorithm>
#include <set>

#include "core/chapters/chapter_list_fetch.h"
#include "core/download/chapter_checks.h"
#include "core/download/rule_trial.h"
#include "core/log/log.h"
#include "core/propose/book_names.h"
#include "core/propose/html_page.h"
#include "core/propose/proposal_texts.h"
#include "core/propose/text_block.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// A chapter tried must hold at least this much text.
constexpr size_t kChapterCharacters = 10;

std::string WithScheme(std::string_view address) {
    const std::string start = AsciiLower(address.substr(0, 8));
    if (start.starts_with("http://") || start.starts_with("https://")) return std::string(address);
    return "http://" + std::string(address);
}

// The site's home: scheme, host (and port) and "/".
std::string HomeAddress(std::string_view address) {
    // Callers pass addresses that carry "://" from WithScheme. The home stops at the first "/",
    // "?" or "#" after the host, so a port stays and the book's path is dropped.
    const size_t hostStart = address.find("://") + 3;
    return std::string(address.substr(0, address.find_first_of("/?#", hostStart))) + "/";
}

RuleProposal Failed(RuleProposal proposal, ProposalFailure failure, std::string detail = {},
                    int httpStatus = 0) {
    // The partial proposal is kept, so the rule and rows found so far go back with the failure.
    proposal.problem = {failure, std::move(detail), httpStatus};
    return proposal;
}

// Order counts: the rows must be the same in number, and each pair must share its address and
// title.
bool SameRows(const std::vector<ChapterRow>& found, const std::vector<ProposedRow>& wanted) {
    return found.size() == wanted.size() &&
           std::equal(found.begin(), found.end(), wanted.begin(),
                      [](const ChapterRow& row, const ProposedRow& proposed) {
                          return row.address == proposed.address && row.title == proposed.title;
                      });
}

bool EachOnce(const std::vector<ChapterRow>& rows) {
    // The views point into rows, which outlive the set. A repeated address fails the insert.
    std::set<std::string_view> addresses;
    for (const ChapterRow& row : rows) {
        if (!addresses.insert(row.address).second) return false;
    }
    return true;
}

// The trial: the rule over the list page and the chapter pages, as a fetch and a download run it.
RuleProposal TryProposal(std::string_view listAddress, std::string_view listPage,
                         const ListPageReading& reading,
                         const std::vector<std::string>& chapterPages, RuleProposal proposal) {
    const DownloadRule& rule = proposal.rule;
    // Computed as in ProposeRule, so tried[k] is the row of chapterPages[k].
    const std::vector<size_t> tried = RowsToTry(reading.rows.size());
    RuleTrialInput input;
    input.list.address = listAddress;
    input.list.titlePattern = rule.Field(RuleField::kTitlePattern);
    input.list.authorPattern = rule.Field(RuleField::kAuthorPattern);
    input.list.listPattern = rule.Field(RuleField::kListPattern);
    input.listPage = listPage;
    input.leftMarker = rule.Field(RuleField::kContentLeft);
    input.rightMarker = rule.Field(RuleField::kContentRight);
    input.previewRow = static_cast<int>(tried.front());
    // The prefix comes from the first row, as ProposeRule forms it, and is joined to the address
    // of the first tried row.
    input.chapterAddress = ChapterAddressPrefix(listAddress, reading.rows.front().address) +
                           reading.rows[tried.front()].address;
    input.chapterPage = chapterPages.front();
    const RuleTrial trial = TryRule(input);
    proposal.title = trial.title;
    proposal.author = trial.author;
    proposal.rows = trial.chapters.rows;
    proposal.addressPrefix = trial.chapters.addressPrefix;
    // The title must be found and must equal what the list page reading took, or the pattern has
    // caught some other text.
    if (trial.title.empty() || trial.title != reading.title) {
        return Failed(std::move(proposal), ProposalFailure::kNoTitle);
    }
    if (trial.author.empty() || trial.author != reading.author) {
        return Failed(std::move(proposal), ProposalFailure::kNoAuthor);
    }
    if (!SameRows(proposal.rows, reading.rows) || !EachOnce(proposal.rows)) {
        return Failed(std::move(proposal), ProposalFailure::kListMismatch);
    }
    // The trial covers only the first tried page. The loop below checks every tried page, the
    // first one included.
    if (!trial.previewReady || !trial.bodyFound) {
        return Failed(std::move(proposal), ProposalFailure::kMarkersNotUnique);
    }
    const std::vector<std::string> blockPhrases = ReadBlockPhrases();
    for (size_t k = 0; k < tried.size(); ++k) {
        const std::optional<std::string> body =
            FindTextBetween(chapterPages[k], input.leftMarker, input.rightMarker);
        if (!body) return Failed(std::move(proposal), ProposalFailure::kMarkersNotUnique);
        // The body must pass the download's check against the throttle phrases and hold at least
        // kChapterCharacters readable characters.
        if (CheckChapterBody(*body, blockPhrases, 0).reason != FailureReason::kNone ||
            ReadableCharacters(*body, kChapterCharacters) < kChapterCharacters) {
            return Failed(std::move(proposal), ProposalFailure::kTextNotChapter,
                          proposal.addressPrefix + proposal.rows[tried[k]].address);
        }
    }
    // problem stays kNone, so Offered() is true.
    proposal.firstChapterText = trial.previewText;
    return proposal;
}

}  // namespace

ListPageReading ReadListPage(std::string_view listAddress, std::string_view listPage) {
    ListPageReading reading;
    DownloadRule& rule = reading.rule;
    // Each field is set before its step's check, so a failed reading still carries what was
    // proposed; the list pattern is set even when the list failed.
    rule.Field(RuleField::kAddress) = HomeAddress(listAddress);
    rule.Field(RuleField::kPageCapture) = Gbk("假");
    // The HtmlPage views listPage, which lives through this call.
    const HtmlPage page(listPage);
    ChapterListProposal list = ProposeChapterList(page, listAddress);
    rule.Field(RuleField::kListPattern) = list.pattern;
    if (list.failure != ProposalFailure::kNone) {
        reading.problem.failure = list.failure;
        return reading;
    }
    const std::optional<NamePattern> title = ProposeTitlePattern(page);
    if (!title) {
        reading.problem.failure = ProposalFailure::kNoTitle;
        return reading;
    }
    rule.Field(RuleField::kTitlePattern) = title->pattern;
    reading.title = title->value;
    rule.name = ProposeSiteName(page, title->value, listAddress);
    // The list's start from ProposeChapterList is passed to the author search.
    const std::optional<NamePattern> author = ProposeAuthorPattern(page, list.listStart);
    if (!author) {
        reading.problem.failure = ProposalFailure::kNoAuthor;
        return reading;
    }
    rule.Field(RuleField::kAuthorPattern) = author->pattern;
    reading.author = author->value;
    // Rows are moved only on success, so a failed reading has none. ProposeRule uses rows.front()
    // only after it has checked for a failure.
    reading.rows = std::move(list.rows);
    return reading;
}

std::vector<size_t> RowsToTry(size_t rowCount) {
    std::vector<size_t> rows;
    // Example: 5 rows give {0, 2, 4}; 2 give {0, 1}; 1 gives {0}. With 0 rows, rowCount - 1 wraps
    // around and every candidate fails row < rowCount, so the list is empty.
    for (const size_t row : {size_t{0}, rowCount / 2, rowCount - 1}) {
        if (row < rowCount && std::find(rows.begin(), rows.end(), row) == rows.end()) {
            rows.push_back(row);
        }
    }
    return rows;
}

RuleProposal CompleteProposal(std::string_view listAddress, std::string_view listPage,
                              const ListPageReading& reading,
                              const std::vector<std::string>& chapterPages) {
    RuleProposal proposal;
    proposal.rule = reading.rule;
    if (reading.problem.failure != ProposalFailure::kNone) {
        proposal.problem = reading.problem;
        return proposal;
    }
    const std::vector<size_t> tried = RowsToTry(reading.rows.size());
    std::vector<ChapterPage> pages;
    // Each page is paired with its row's title. Too few pages fail below with kNoTextBlock.
    for (size_t k = 0; k < tried.size() && k < chapterPages.size(); ++k) {
        pages.push_back({chapterPages[k], reading.rows[tried[k]].title});
    }
    if (pages.size() < tried.size())
        return Failed(std::move(proposal), ProposalFailure::kNoTextBlock);
    const MarkerProposal markers = ProposeMarkers(pages);
    // The rule that goes back with this failure already has page capture set to "真" and no
    // markers.
    if (markers.failure == ProposalFailure::kScriptWrittenText) {
        // What the browser path needs, but for the markers: they are the text the page shows.
        proposal.rule.Field(RuleField::kPageCapture) = Gbk("真");
    }
    if (markers.failure != ProposalFailure::kNone)
        return Failed(std::move(proposal), markers.failure);
    proposal.rule.Field(RuleField::kContentLeft) = markers.left;
    proposal.rule.Field(RuleField::kContentRight) = markers.right;
    // The pages are tried again against the finished rule.
    return TryProposal(listAddress, listPage, reading, chapterPages, std::move(proposal));
}

RuleProposal ProposeRule(const ProposalRequest& request) {
    const auto report = [&](ProposalStep step, int done, int total) {
        if (request.progress) request.progress({step, done, total});
    };
    // Checked after each fetch, since a stopped fetch returns early with whatever it had.
    const auto stopped = [&] { return request.stop != nullptr && request.stop->load(); };
    const std::string listAddress = WithScheme(request.listAddress);
    RuleProposal proposal;
    report(ProposalStep::kFetchingList, 0, 0);
    const PageText list = FetchPageText(listAddress, request.stop);
    if (stopped()) return Failed(std::move(proposal), ProposalFailure::kStopped);
    // Status 0 means the site did not answer.
    if (list.httpStatus == 0) return Failed(std::move(proposal), ProposalFailure::kListUnreachable);
    if (list.httpStatus >= 400) {
        return Failed(std::move(proposal), ProposalFailure::kListErrorStatus, {}, list.httpStatus);
    }
    const ListPageReading reading = ReadListPage(listAddress, list.text);
    proposal.rule = reading.rule;
    if (reading.problem.failure != ProposalFailure::kNone) {
        proposal.problem = reading.problem;
        return proposal;
    }
    const std::vector<size_t> tried = RowsToTry(reading.rows.size());
    // Computed once from the first row and used for every tried chapter address.
    const std::string prefix = ChapterAddressPrefix(listAddress, reading.rows.front().address);
    std::vector<std::string> chapterPages;
    for (size_t k = 0; k < tried.size(); ++k) {
        // done is k, so the message names page k + 1.
        report(ProposalStep::kFetchingChapters, static_cast<int>(k),
               static_cast<int>(tried.size()));
        const std::string address = prefix + reading.rows[tried[k]].address;
        PageText page = FetchPageText(address, request.stop);
        if (stopped()) return Failed(std::move(proposal), ProposalFailure::kStopped);
        if (page.httpStatus == 0 || page.httpStatus >= 400) {
            return Failed(std::move(proposal), ProposalFailure::kChapterUnreachable, address,
                          page.httpStatus);
        }
        chapterPages.push_back(std::move(page.text));
    }
    report(ProposalStep::kTrying, static_cast<int>(tried.size()), static_cast<int>(tried.size()));
    // Replaces the whole proposal and reads the list page again from list.text.
    proposal = CompleteProposal(listAddress, list.text, reading, chapterPages);
    if (LogEnabled()) {
        // The address and the failure text are GBK, so they are converted to UTF-8 for the log.
        Log("propose", GbkToUtf8(listAddress), ": ",
            proposal.Offered() ? "a rule for " + std::to_string(proposal.rows.size()) + " chapters"
                               : GbkToUtf8(ProposalFailureTextEnglish(proposal.problem)));
    }
    return proposal;
}

}  // namespace lorvane

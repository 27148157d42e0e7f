// Proposing a download rule for a site from its own pages: given a book's chapter-list address, the
// list page and three of its chapter pages (the first, one from the middle, the last) are fetched
// with the program's page fetch and decoding and read with an HTML parser (html_page.h); the
// proposal is the six fields of an ordinary rule (chapter_links.h, book_names.h, text_block.h),
// with the site's home address and the pages read without the browser.
//
// A proposal is tried before it is offered, with the functions a chapter list fetch and a
// download use (rule_trial.h, chapter_text.h, chapter_checks.h): it must find the title and the
// author, every chapter link once, and on every chapter page tried a text that passes the
// download's checks. One that fails is no proposal: the failure says why. Runs on any thread;
// touches no file but the throttle phrases' (read as a download reads them).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/chapters/chapter_table.h"
#include "core/propose/chapter_links.h"
#include "core/propose/proposal_failure.h"
#include "core/rules/rule_file.h"

namespace lorvane {

enum class ProposalStep { kFetchingList, kFetchingChapters, kTrying };
struct ProposalProgress {
    ProposalStep step = ProposalStep::kFetchingList;
    int done = 0;  // chapter pages fetched so far
    int total = 0;
};

struct ProposalRequest {
    std::string listAddress;  // GBK; taken as http:// when it has no scheme
    // Set from another thread to end the proposal: the fetch under way ends within a second.
    const std::atomic<bool>* stop = nullptr;
    std::function<void(const ProposalProgress&)> progress;  // on the proposal's thread
};

struct RuleProposal {
    ProposalProblem problem;  // no failure: the rule passed its trial
    // The site's name, its home address, the patterns and markers, page capture "假" ("真", with
    // no markers, when the text is written by scripts). Filled as far as the proposal came.
    DownloadRule rule;
    // What the rule finds, as the chapter list fetch and the download give it.
    std::string title;
    std::string author;
    std::vector<ChapterRow> rows;
    std::string addressPrefix;
    std::string firstChapterText;  // the first chapter's file, as a download saves it

    bool Offered() const { return problem.failure == ProposalFailure::kNone; }
};

RuleProposal ProposeRule(const ProposalRequest& request);

// The steps of ProposeRule over pages in hand, for what has them already (tests, benchmarks).
// What the chapter-list page gives: the rule without its markers, and the rows it must find.
struct ListPageReading {
    ProposalProblem problem;
    DownloadRule rule;
    std::string title;   // as the fetch takes it
    std::string author;  // as the fetch takes it
    std::vector<ProposedRow> rows;
};
ListPageReading ReadListPage(std::string_view listAddress, std::string_view listPage);
// The rows whose chapter pages are tried: the first, one from the middle and the last (fewer
// when the list is shorter).
std::vector<size_t> RowsToTry(size_t rowCount);
// The markers from the pages of RowsToTry's rows, in that order, then the trial.
RuleProposal CompleteProposal(std::string_view listAddress, std::string_view listPage,
                              const ListPageReading& reading,
                              const std::vector<std::string>& chapterPages);

}  // namespace lorvane

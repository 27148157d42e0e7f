// What a rule finds, for the rule workbench: its three patterns over a kept chapter-list page and
// its two markers over one kept chapter page, worked out with the very functions a chapter list
// fetch and a download use (the download's page checks included), so that what the workbench shows
// is what they will do. Unlike a
// fetch, every pattern is run, whatever the others find. Runs on any thread; touches no file.
#pragma once

#include <string>
#include <vector>

#include "core/chapters/chapter_list_fetch.h"

namespace lorvane {

struct RuleTrialInput {
    ChapterListRequest list;  // the list address (for the prefix) and the three patterns
    std::string listPage;     // the chapter-list page's text
    std::string leftMarker;
    std::string rightMarker;
    // The phrases of throttle and check pages that a download refuses (chapter_checks.h).
    std::vector<std::string> blockPhrases;
    int previewRow = 0;  // 0-based row whose chapter is previewed
    // The chapter page kept from an earlier trial, and the address it came from.
    std::string chapterAddress;
    std::string chapterPage;
};

// How one pattern fared on the page.
struct PatternTrial {
    int matches = 0;
    int groups = 0;         // capture groups, when it matched
    std::string error;      // why the engine refused the pattern or hit a limit, in Chinese (GBK)
    int errorPosition = 0;  // where a refused pattern went wrong (1-based character)
};

struct RuleTrial {
    PatternTrial titleSearch;
    PatternTrial authorSearch;
    PatternTrial listSearch;
    std::string title;  // GBK, as a fetch shows them
    std::string author;
    ChapterRowsFound chapters;
    // The previewed row's full address; empty when there are no rows.
    std::string previewAddress;
    // Set when the kept chapter page is that address's: then previewFailure says why a download
    // of the row would not save that page (the download's own checks), or previewText is the
    // chapter file it saves from it.
    bool previewReady = false;
    RowFailure previewFailure;
    std::string previewText;  // GBK
    bool bodyFound = false;   // the markers enclose some text on that page
};

RuleTrial TryRule(const RuleTrialInput& input);

}  // namespace lorvane

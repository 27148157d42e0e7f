// The chapter list pattern of a proposal: which links of a chapter-list page are the book's
// chapters, and a pattern that finds just those, each once, in reading order.
//
// Links are grouped by the form of the address they lead to (the same folder and name with the
// chapter's number left out), so that other books' chapters in sidebars and the site's menus fall
// into groups of their own; the book's group is the largest, the more so when its texts read as
// chapter titles. Within it, the full list is the longest run of links without a repeat, in
// rising order where runs tie: a block of the newest chapters above the list, newest first, is
// shorter or falls. The pattern starts at markup that comes once on the page, right before the
// first chapter, goes on from match to match, and stops at markup right after the last chapter
// that never comes between two chapters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/propose/proposal_failure.h"

namespace lorvane {

class HtmlPage;

// A row as the chapter list fetch reads the pattern's groups: the address (or its end, so that the
// address prefix makes it whole), and the link's text.
struct ProposedRow {
    std::string address;
    std::string title;
    bool operator==(const ProposedRow&) const = default;
};

struct ChapterListProposal {
    ProposalFailure failure = ProposalFailure::kNoChapterLinks;
    std::string pattern;
    std::vector<ProposedRow> rows;
    // Where the list's first chapter link starts in the page: the book's own title and author
    // are sought before it first.
    size_t listStart = 0;
};

// `listAddress` is the page's address, with a scheme.
ChapterListProposal ProposeChapterList(const HtmlPage& page, std::string_view listAddress);

}  // namespace lorvane

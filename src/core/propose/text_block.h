// The content markers of a proposal: the literal texts right before and after a chapter's text on
// its page, the same on every chapter page tried.
//
// On each page the text block is the element with the most prose of its own: text of its own and
// in its paragraphs, line breaks and inline tags, links not counted. Within it the chapter runs
// from the first piece of prose to the last, leaving out at its ends what is no part of it:
// headings, links, scripts, nested blocks and comments, the chapter's title written as its first
// line, and short lines that read as a site's notices ("请记住本站域名", "本章未完", an
// address). An author's note at a chapter's end is the chapter's own, even when every chapter
// has the same one. Markers must be the same on every page tried, and a text every page shows
// alike is the site's, not a chapter (a footer, where a script writes the chapter in). The left
// marker is the shortest stretch of markup ending where the chapter starts whose first
// occurrence on every page is there; the right one the shortest starting where it ends that comes
// first after the chapter's start on every page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/propose/proposal_failure.h"

namespace lorvane {

struct ChapterPage {
    std::string_view page;   // GBK, as the fetch decodes it
    std::string_view title;  // the row's title
};

struct MarkerProposal {
    ProposalFailure failure = ProposalFailure::kNoTextBlock;
    std::string left;
    std::string right;
};

// Pages without a block of text fail it: with kScriptWrittenText when they hold scripts, which
// then write the text in as the page loads.
MarkerProposal ProposeMarkers(const std::vector<ChapterPage>& pages);

}  // namespace lorvane

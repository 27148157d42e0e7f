// Why no rule could be proposed for a site, as each step of a proposal finds it.
#pragma once

#include <string>

namespace lorvane {

enum class ProposalFailure {
    kNone,
    kStopped,              // the caller stopped the proposal
    kListUnreachable,      // the chapter-list page did not answer
    kListErrorStatus,      // it answered with an error status
    kNoChapterLinks,       // the list page holds no links that look like a book's chapters
    kAddressesUnformable,  // the rule's address prefix cannot turn the links into their addresses
    kListUnbounded,        // nothing on the page tells the chapter list from the rest of the page
    kListMismatch,         // the proposed list pattern finds other rows than the chapter links
    kNoTitle,              // the page names no book title a pattern can find
    kNoAuthor,             // nor its author
    kChapterUnreachable,   // a chapter page could not be fetched (the detail: its address), or
                           // answered with an error status
    kNoTextBlock,          // a chapter page shows no block of text
    kScriptWrittenText,    // the chapter pages carry no text: a script writes it in
    kMarkersNotUnique,     // no two markers, found on every chapter page, enclose just the text
    kTextNotChapter,       // the rule cut a text from a page that is no chapter (the detail: its
                           // address): too short, or a throttle or check page
};

// A failure with what it concerns.
struct ProposalProblem {
    ProposalFailure failure = ProposalFailure::kNone;
    std::string detail;  // GBK
    int httpStatus = 0;  // of the page that answered with an error status
};

}  // namespace lorvane

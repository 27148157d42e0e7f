// Fetching a book's chapter-list page and reading title, author and chapter rows from it with the
// rule's three patterns. Runs on any thread; touches no file. The fetch and the reading are also
// offered apart, so that the rule workbench reads a kept page exactly as a fetch would.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/chapters/chapter_table.h"

namespace lorvane {

// How long the chapter-list page may stall (less than 1 byte/s) before the fetch gives up.
inline constexpr long kListStallSeconds = 20;
// The most of a chapter-list page that is read, as sent and once inflated: far beyond the 2 MiB of
// a chapter page, since a list of 50,000 chapters takes about 3 MiB, and still a bounded amount of
// memory for the one list fetched at a time. A page beyond it is no list.
inline constexpr std::size_t kMaxListBytes = std::size_t{32} << 20;

class PatternMatcher;

struct ChapterListRequest {
    std::string address;  // the chapter-list page
    std::string titlePattern;
    std::string authorPattern;
    std::string listPattern;
    // Set by another thread to abandon the fetch: its transfer ends and it gives no list.
    const std::atomic<bool>* stop = nullptr;
};

// Why a chapter list fetch gave no list.
enum class ListFailure {
    kNone,         // title, author and at least one chapter row
    kUnreachable,  // no answer: no connection, a stalled or cut transfer, or a stop
    kErrorStatus,  // the server answered with an error status (404, 500...)
    kNoTitle,      // the rule's title pattern found nothing on the page
    kNoChapters,   // a title, but the rule's chapter pattern found no row
    kTooLarge,  // the page is larger than kMaxListBytes: a list cut short would leave chapters out
};

struct ChapterListResult {
    ListFailure failure = ListFailure::kUnreachable;
    int httpStatus = 0;                               // the page's status; 0 when it never answered
    FetchFailure fetchFailure = FetchFailure::kNone;  // kUnreachable: why it never answered
    std::string title;                                // trimmed of blanks
    std::string author;                               // every blank removed
    std::string addressPrefix;
    std::vector<ChapterRow> rows;      // numbered from 1, checked, waiting
    bool patternTooExpensive = false;  // a pattern hit the matcher's limits

    // The page named a book: title found (its chapter rows may still be missing).
    bool found() const {
        return failure == ListFailure::kNone || failure == ListFailure::kNoChapters;
    }
};

ChapterListResult FetchChapterList(const ChapterListRequest& request);

// A fetched page as text.
struct PageText {
    int httpStatus = 0;                          // 0 when it never answered
    FetchFailure failure = FetchFailure::kNone;  // why it never answered
    std::string text;  // GBK: the body gunzipped and converted from UTF-8 as needed
    bool cut = false;  // the page was larger than kMaxListBytes: `text` is its start
};
// A list page: it may stall for kListStallSeconds; `stop` set from another thread ends it.
PageText FetchPageText(std::string_view address, const std::atomic<bool>* stop = nullptr);

// What FetchChapterList makes of a page it has fetched with a status below 400.
ChapterListResult ParseChapterList(const ChapterListRequest& request, std::string_view page);

// The three searches of the reading, each leaving its search in `matcher` (count, limit, error).
// The title, trimmed of blanks; empty when the pattern finds nothing.
std::string FindBookTitle(PatternMatcher& matcher, std::string_view pattern, std::string_view page);
// The author, with every blank removed.
std::string FindBookAuthor(PatternMatcher& matcher, std::string_view pattern,
                           std::string_view page);
struct ChapterRowsFound {
    std::vector<ChapterRow> rows;  // numbered from 1, checked, waiting
    std::string addressPrefix;     // put in front of each row's address to download it
};
ChapterRowsFound FindChapterRows(PatternMatcher& matcher, std::string_view pattern,
                                 std::string_view page, std::string_view listAddress);

// The chapter address of a link's address as the page's markup writes it: "&amp;" is "&", as a
// browser reads it.
std::string ChapterAddressOfLink(std::string_view written);

// The part of the list address that, put in front of a chapter address, makes it a full address.
std::string ChapterAddressPrefix(std::string_view listAddress,
                                 std::string_view firstChapterAddress);
// Non-overlapping occurrences of `part`, ignoring ASCII case; 0 when either is empty.
int CountOccurrences(std::string_view text, std::string_view part);

}  // namespace lorvane

// Fetching a book's chapter-list page and reading title, author and chapter rows from it with the
// rule's three patterns. Runs on any thread; touches no file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/chapters/chapter_table.h"

namespace lorvane {

struct ChapterListRequest {
    std::string address;  // the chapter-list page
    std::string titlePattern;
    std::string authorPattern;
    std::string listPattern;
};

struct ChapterListResult {
    bool found = false;  // false when no title was found: the fetch failed
    std::string title;   // trimmed of blanks
    std::string author;  // every blank removed
    std::string addressPrefix;
    std::vector<ChapterRow> rows;      // numbered from 1, checked, "等待下载"
    bool patternTooExpensive = false;  // a pattern hit the matcher's limits
};

ChapterListResult FetchChapterList(const ChapterListRequest& request);

// The part of the list address that, put in front of a chapter address, makes it a full address.
std::string ChapterAddressPrefix(std::string_view listAddress,
                                 std::string_view firstChapterAddress);
// Non-overlapping occurrences of `part`, ignoring ASCII case; 0 when either is empty.
int CountOccurrences(std::string_view text, std::string_view part);

}  // namespace lorvane

// Fetching the chapter lists of many books without pressing any site: one list at a time per site,
// the lists of several sites at once.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/chapters/chapter_list_fetch.h"

namespace lorvane {

// Lists fetched at once, each from another site.
inline constexpr int kListSitesAtOnce = 4;

struct ListFetchCallbacks {
    // On a fetching thread: the list of `requests[position]` is being fetched now.
    std::function<void(size_t position)> started;
    // On a fetching thread: it has come (or failed).
    std::function<void(size_t position, ChapterListResult result)> fetched;
};

// Fetches every list, each site's in the order given, with `stop` in place of each request's.
// Returns when all have come or, once `stop` is set, within a second of it; lists not begun by then
// are not reported.
void FetchChapterLists(const std::vector<ChapterListRequest>& requests, int sitesAtOnce,
                       const std::atomic<bool>* stop, const ListFetchCallbacks& callbacks);

}  // namespace lorvane

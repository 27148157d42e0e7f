/*
 * Fetches many chapter lists with one worker per site. Requests are grouped by site key in
 * first-seen order. Up to sitesAtOnce threads, the calling thread among them, each claim the next
 * whole site under the mutex and fetch that site's lists one after another. Callbacks name each
 * list by its position in requests.
 */
#include "core/shelf/shelf_lists.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

#include "core/download/site_pacer.h"

namespace lorvane {

void FetchChapterLists(const std::vector<ChapterListRequest>& requests, int sitesAtOnce,
                       const std::atomic<bool>* stop, const ListFetchCallbacks& callbacks) {
    // The positions of each site's lists, in order; sites are taken in the order they first come.
    std::vector<std::vector<size_t>> sites;
    std::map<std::string, size_t> siteOfKey;
    for (size_t position = 0; position < requests.size(); ++position) {
        const std::string key = SitePacer::SiteKey(requests[position].address);
        // Only a key's first appearance adds a group: for sites A, B, A the groups are {0, 2} and
        // {1}.
        const auto [site, added] = siteOfKey.emplace(key, sites.size());
        if (added) sites.emplace_back();
        sites[site->second].push_back(position);
    }
    std::mutex mutex;
    size_t nextSite = 0;  // under mutex
    auto stopped = [stop] { return stop != nullptr && stop->load(); };
    auto fetchSites = [&] {
        for (;;) {
            size_t site = 0;
            {
                std::lock_guard lock(mutex);
                if (nextSite == sites.size()) return;
                site = nextSite++;
            }
            for (size_t position : sites[site]) {
                if (stopped()) return;
                if (callbacks.started) callbacks.started(position);
                ChapterListRequest request = requests[position];
                request.stop = stop;
                ChapterListResult result = FetchChapterList(request);
                // A list that comes in after the stop is dropped without being reported.
                if (stopped()) return;
                if (callbacks.fetched) callbacks.fetched(position, std::move(result));
            }
        }
    };
    const size_t threadCount =
        std::min(sites.size(), static_cast<size_t>(std::max(sitesAtOnce, 1)));
    std::vector<std::thread> threads;
    for (size_t i = 1; i < threadCount; ++i) threads.emplace_back(fetchSites);
    if (threadCount > 0) fetchSites();
    for (std::thread& thread : threads) thread.join();
}

}  // namespace lorvane

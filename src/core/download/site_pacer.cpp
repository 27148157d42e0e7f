#include "core/download/site_pacer.h"

#include <algorithm>

#include "core/web/address.h"

namespace lorvane {

SitePacer::SitePacer(int most) : most_(std::max(most, 1)) {}

SitePacer::Site& SitePacer::SiteOf(const std::string& key) {
    return sites_.try_emplace(key, Site{most_, most_}).first->second;
}

std::optional<SitePacer::Ticket> SitePacer::Acquire(std::string_view address) {
    std::string key = SiteOfAddress(address, true);
    std::unique_lock lock(mutex_);
    Site& site = SiteOf(key);
    slotFreed_.wait(lock, [&] { return stopped_ || (!paused_ && site.inFlight < site.limit); });
    if (stopped_) return std::nullopt;
    ++site.inFlight;
    return Ticket{std::move(key), site.epoch, site.inFlight};
}

bool SitePacer::Release(const Ticket& ticket, Answer answer) {
    bool onThePacer = false;
    {
        std::lock_guard lock(mutex_);
        Site& site = SiteOf(ticket.site);
        --site.inFlight;
        const Clock::time_point now = Clock::now();
        if (site.cap < most_ && now - site.lastSlowDown >= kQuietTime) {
            ++site.cap;
            site.lastSlowDown = now;
        }
        // Only answers to requests sent since the last slow-down show how the site takes it.
        const bool sentBefore = ticket.epoch < site.epoch;
        if (answer == Answer::kSuccess && !sentBefore && ++site.successes >= site.limit &&
            site.limit < site.cap) {
            ++site.limit;
            site.successes = 0;
        } else if (answer == Answer::kRefused || answer == Answer::kRejected) {
            const bool sentBeside = ticket.inFlight > 1 && site.limit > 1;
            if (!sentBefore && site.limit > 1) {
                // The site found this many at once too many; a lone request says nothing of that.
                if (ticket.inFlight > 1) site.cap = std::min(ticket.inFlight - 1, site.cap);
                site.limit = std::min(site.limit / 2, site.cap);
                site.successes = 0;
                site.lastSlowDown = now;
                ++site.epoch;
            }
            onThePacer = answer == Answer::kRefused && (sentBefore || sentBeside);
        }
    }
    slotFreed_.notify_all();
    return onThePacer;
}

void SitePacer::Pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void SitePacer::Resume() {
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    slotFreed_.notify_all();
}

void SitePacer::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    slotFreed_.notify_all();
}

int SitePacer::Limit(std::string_view address) const {
    std::lock_guard lock(mutex_);
    const auto found = sites_.find(SiteOfAddress(address, true));
    return found == sites_.end() ? most_ : found->second.limit;
}

}  // namespace lorvane

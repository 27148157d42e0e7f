#include "core/download/site_pacer.h"

#include <algorithm>

#include "core/web/address.h"

namespace lorvane {

SitePacer::SitePacer(int most) : most_(std::max(most, 1)) {}

SitePacer::Site& SitePacer::SiteOf(const std::string& key) {
    return sites_.try_emplace(key, Site{most_, most_}).first->second;
}

std::string SitePacer::SiteKey(std::string_view address) {
    return SiteOfAddress(address, true);
}

std::optional<SitePacer::Ticket> SitePacer::TryAcquire(const std::string& siteKey, bool& held) {
    std::lock_guard lock(mutex_);
    Site& site = SiteOf(siteKey);
    const bool mayGo = !stopped_ && !paused_ && site.inFlight < site.limit;
    if (mayGo == held) {
        waiting_ += mayGo ? -1 : 1;
        held = !mayGo;
    }
    if (!mayGo) return std::nullopt;
    ++site.inFlight;
    return Ticket{&site, site.epoch, site.inFlight};
}

void SitePacer::Unhold(bool& held) {
    if (!held) return;
    std::lock_guard lock(mutex_);
    --waiting_;
    held = false;
}

bool SitePacer::Paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

bool SitePacer::Release(const Ticket& ticket, Answer answer) {
    bool onThePacer = false;
    {
        std::lock_guard lock(mutex_);
        Site& site = *ticket.site;
        --site.inFlight;
        if (site.cap < most_) {
            const Clock::time_point now = Clock::now();
            if (now - site.lastSlowDown >= kQuietTime) {
                ++site.cap;
                site.lastSlowDown = now;
            }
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
                site.lastSlowDown = Clock::now();
                ++site.epoch;
            }
            onThePacer = answer == Answer::kRefused && (sentBefore || sentBeside);
        }
    }
    return onThePacer;
}

void SitePacer::Pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void SitePacer::Resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
}

void SitePacer::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
}

int SitePacer::Limit(const std::string& siteKey) const {
    std::lock_guard lock(mutex_);
    const auto found = sites_.find(siteKey);
    return found == sites_.end() ? most_ : found->second.limit;
}

int SitePacer::Waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

}  // namespace lorvane

/*
 * Keeps one Site per host key in a map under one mutex. TryAcquire gives out tickets in line
 * order, Release turns each answer into a new limit and cap for that site, and WakeNext wakes the
 * head of a line whenever room may have opened. Held places sit in the line as raw pointers, so
 * each must get a ticket or be unheld before it goes away.
 */
#include "core/download/site_pacer.h"

#include <algorithm>

#include "core/web/address.h"

namespace lorvane {

SitePacer::SitePacer(int most, std::function<Clock::time_point()> now)
    : most_(std::max(most, 1)), now_(std::move(now)) {}

SitePacer::Site& SitePacer::SiteOf(const std::string& key) {
    // try_emplace starts a new site with limit and cap both equal to the most and leaves a known
    // site untouched.
    return sites_.try_emplace(key, Site{most_, most_}).first->second;
}

void SitePacer::WakeNext(const Site& site) const {
    if (site.line.empty() || site.inFlight >= site.limit || paused_ || stopped_) return;
    const Place& next = *site.line.front();
    if (next.wake != nullptr && *next.wake) (*next.wake)();
}

std::string SitePacer::SiteKey(std::string_view address) {
    return SiteOfAddress(address, true);
}

std::optional<SitePacer::Ticket> SitePacer::TryAcquire(const std::string& siteKey, Place& place) {
    std::lock_guard lock(mutex_);
    Site& site = SiteOf(siteKey);
    // Only the head of the line may take a ticket, or anyone when the line is empty, which keeps
    // turns in asking order across threads.
    const bool itsTurn = site.line.empty() || site.line.front() == &place;
    if (stopped_ || paused_ || site.inFlight >= site.limit || !itsTurn) {
        if (!place.held) {
            place.held = true;
            place.site = &site;
            site.line.push_back(&place);
            ++waiting_;
        }
        return std::nullopt;
    }
    if (place.held) {
        site.line.pop_front();
        place.held = false;
        place.site = nullptr;
        --waiting_;
    }
    ++site.inFlight;
    WakeNext(site);  // there may be room for the next one too
    return Ticket{&site, site.epoch, site.inFlight};
}

void SitePacer::Unhold(Place& place) {
    if (!place.held) return;
    std::lock_guard lock(mutex_);
    Site& site = *place.site;
    const auto at = std::find(site.line.begin(), site.line.end(), &place);
    const bool wasFirst = at == site.line.begin();
    site.line.erase(at);
    place.held = false;
    place.site = nullptr;
    --waiting_;
    if (wasFirst) WakeNext(site);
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
        const Clock::time_point now = now_();
        // After a quiet minute since the last slow-down, one release lifts the cap by one toward
        // the most and restarts the clock, so each further step needs another minute.
        if (site.cap < most_) {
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
            // Example: limit 6 and a refused request that went out fourth in flight. The cap
            // becomes 3, the limit becomes min(3, 3) = 3, successes restart, and the epoch rises
            // so that earlier tickets stop counting.
            if (!sentBefore && site.limit > 1) {
                // The site found this many at once too many; a lone request says nothing of that.
                if (ticket.inFlight > 1) site.cap = std::min(ticket.inFlight - 1, site.cap);
                site.limit = std::min(site.limit / 2, site.cap);
                site.successes = 0;
                site.lastSlowDown = now;
                ++site.epoch;
            }
            // Only a 429 or 503 is put down to the pacer, and only when the request predates the
            // last slow-down or went out beside others under a limit above 1; a kRejected page
            // never is.
            onThePacer = answer == Answer::kRefused && (sentBefore || sentBeside);
        }
        WakeNext(site);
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
    for (const auto& [key, site] : sites_) WakeNext(site);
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

// How many requests a run has in flight to one site: at most a limit, which starts at the most a
// run allows and follows the site's answers, additive increase and multiplicative decrease. A
// throttling answer (429, 503, or a page that is no chapter) halves the limit, down to 1, and caps
// it below the number of requests that were in flight when that request went out, since the site
// found those too many; a run of successes as long as the limit raises it by one, up to that cap.
// Answers to requests sent before a slow-down change nothing more. The cap rises by one again
// after a quiet minute, so a site that has calmed down is served faster. Requests held for a site
// get its turns in the order they asked, whichever thread asks.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lorvane {

class SitePacer {
  public:
    using Clock = std::chrono::steady_clock;

    // At most `most` requests at once to any one site (at least 1). `now` tells the time (tests
    // move it).
    explicit SitePacer(int most, std::function<Clock::time_point()> now = Clock::now);

    struct Site;
    // A request's place in its site's line while it is held. It must stay where it is (and its
    // `wake` valid) until it has a ticket or has been unheld.
    struct Place {
        bool held = false;
        // Called, under the pacer's lock, when the request may now have its turn: a caller that
        // sleeps between tries wakes up and asks again. Empty: the caller looks often enough.
        const std::function<void()>* wake = nullptr;
        Site* site = nullptr;  // while held
    };
    // A request under way; its answer is reported with Release.
    struct Ticket {
        Site* site = nullptr;
        long epoch = 0;    // the site's count of slow-downs when the request went out
        int inFlight = 0;  // requests to the site in flight then, this one included
    };
    enum class Answer {
        kSuccess,   // a chapter
        kRefused,   // 429 or 503
        kRejected,  // a page that is no chapter (what many sites send instead of a 429)
        kOther,     // no answer or another error: says nothing about the pace
    };

    // The key of an address's site: host and port.
    static std::string SiteKey(std::string_view address);
    // A ticket when the site `siteKey` may take one more request now, no request held before this
    // one waits for it, and the pacer is neither paused nor stopped; nothing otherwise. While
    // refused the request is held (Waiting) in the site's line, `place` saying so, until a ticket
    // comes or the caller calls Unhold. The caller, which runs many requests on one thread, tries
    // again later, or when woken.
    std::optional<Ticket> TryAcquire(const std::string& siteKey, Place& place);
    void Unhold(Place& place);
    // Reports the answer. Returns true when a refusal is the pacer's doing rather than the
    // chapter's, so that the attempt should not count against the row: the request went out
    // beside others under a limit that has been lowered since, or is lowered now.
    bool Release(const Ticket& ticket, Answer answer);

    // While paused, and for good once stopped, no ticket is given.
    void Pause();
    void Resume();
    void Stop();
    bool Paused() const;

    // The site's current limit (for tests and reports).
    int Limit(const std::string& siteKey) const;
    // Requests held now (for tests).
    int Waiting() const;

    // How long the cap stays below the most before it rises by one.
    static constexpr std::chrono::seconds kQuietTime{60};

    // A site's state; its requests' tickets point at it.
    struct Site {
        int limit;
        int cap;
        int inFlight = 0;
        int successes = 0;  // since the limit last changed
        long epoch = 0;
        Clock::time_point lastSlowDown{};
        std::deque<Place*> line{};  // the requests held, in the order they asked
    };

  private:
    Site& SiteOf(const std::string& key);
    // Wakes the first request in the site's line when the site has room for it.
    void WakeNext(const Site& site) const;

    const int most_;
    const std::function<Clock::time_point()> now_;
    mutable std::mutex mutex_;
    std::map<std::string, Site> sites_;  // nodes stay put: tickets point at them
    int waiting_ = 0;                    // requests held
    bool paused_ = false;
    bool stopped_ = false;
};

}  // namespace lorvane

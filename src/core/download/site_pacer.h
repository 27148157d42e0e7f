// How many requests a run has in flight to one site: at most a limit, which starts at the most a
// run allows and follows the site's answers, additive increase and multiplicative decrease. A
// throttling answer (429, 503, or a page that is no chapter) halves the limit, down to 1, and caps
// it below the number of requests that were in flight when that request went out, since the site
// found those too many; a run of successes as long as the limit raises it by one, up to that cap.
// Answers to requests sent before a slow-down change nothing more. The cap rises by one again
// after a quiet minute, so a site that has calmed down is served faster.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lorvane {

class SitePacer {
  public:
    using Clock = std::chrono::steady_clock;

    // At most `most` requests at once to any one site (at least 1).
    explicit SitePacer(int most);

    struct Site;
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
    // A ticket when the site `siteKey` may take one more request now and the pacer is neither
    // paused nor stopped; nothing otherwise. While refused the caller counts as held (Waiting),
    // `held` saying so, until a ticket comes or it calls Unhold. The caller, which runs many
    // requests on one thread, tries again later.
    std::optional<Ticket> TryAcquire(const std::string& siteKey, bool& held);
    void Unhold(bool& held);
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
    };

  private:
    Site& SiteOf(const std::string& key);

    const int most_;
    mutable std::mutex mutex_;
    std::map<std::string, Site> sites_;  // nodes stay put: tickets point at them
    int waiting_ = 0;                    // requests held
    bool paused_ = false;
    bool stopped_ = false;
};

}  // namespace lorvane

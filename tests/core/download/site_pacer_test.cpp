#include "core/download/site_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace lorvane {
namespace {

using Answer = SitePacer::Answer;
const std::string kSite = SitePacer::SiteKey("http://a.example/1.html");

// A ticket for a request the pacer lets go at once.
SitePacer::Ticket Acquire(SitePacer& pacer) {
    bool held = false;
    const std::optional<SitePacer::Ticket> ticket = pacer.TryAcquire(kSite, held);
    EXPECT_TRUE(ticket);
    return ticket.value_or(SitePacer::Ticket{});
}

// Takes `count` tickets at once, as that many requests in flight would.
std::vector<SitePacer::Ticket> Take(SitePacer& pacer, int count) {
    std::vector<SitePacer::Ticket> tickets;
    for (int i = 0; i < count; ++i) tickets.push_back(Acquire(pacer));
    return tickets;
}

TEST(SitePacer, HalvesOnThrottlingAndCapsBelowWhatWasInFlight) {
    SitePacer pacer(20);
    std::vector<SitePacer::Ticket> tickets = Take(pacer, 6);
    // The first refusal of the burst halves the limit and caps it below the 6 in flight; answers
    // to the rest of the burst change nothing more and do not count against their rows.
    EXPECT_TRUE(pacer.Release(tickets[5], Answer::kRefused));
    EXPECT_EQ(pacer.Limit(kSite), 5);
    EXPECT_TRUE(pacer.Release(tickets[4], Answer::kRefused));
    EXPECT_FALSE(pacer.Release(tickets[3], Answer::kRejected));  // a page that is no chapter
    EXPECT_EQ(pacer.Limit(kSite), 5);
    for (int i = 0; i < 3; ++i) pacer.Release(tickets[i], Answer::kSuccess);

    // Another site keeps its own limit.
    EXPECT_EQ(pacer.Limit(SitePacer::SiteKey("https://b.example/x")), 20);
    // A rejected page halves it too.
    pacer.Release(Acquire(pacer), Answer::kRejected);
    EXPECT_EQ(pacer.Limit(kSite), 2);
    // Down to 1; a success sent before that does not raise it again, and a lone request's
    // refusal counts against its row.
    tickets = Take(pacer, 2);
    EXPECT_FALSE(pacer.Release(tickets[0], Answer::kRefused));
    pacer.Release(tickets[1], Answer::kSuccess);
    EXPECT_EQ(pacer.Limit(kSite), 1);
    EXPECT_FALSE(pacer.Release(Acquire(pacer), Answer::kRefused));
    EXPECT_EQ(pacer.Limit(kSite), 1);
}

TEST(SitePacer, RisesByOneAfterARunOfSuccessesUpToItsCap) {
    SitePacer pacer(8);
    std::vector<SitePacer::Ticket> tickets = Take(pacer, 5);
    pacer.Release(tickets[4], Answer::kRefused);  // limit 4, cap 4
    for (int i = 0; i < 4; ++i) pacer.Release(tickets[i], Answer::kOther);
    EXPECT_EQ(pacer.Limit(kSite), 4);
    // Halved again with 4 in flight: 2, capped at 3. It climbs back by one after a run of
    // successes as long as itself, and stops at the cap.
    tickets = Take(pacer, 4);
    pacer.Release(tickets[3], Answer::kRefused);
    for (int i = 0; i < 3; ++i) pacer.Release(tickets[i], Answer::kOther);
    EXPECT_EQ(pacer.Limit(kSite), 2);
    const std::vector<int> limits = {2, 2, 3, 3, 3, 3, 3, 3};
    for (int expected : limits) {
        EXPECT_EQ(pacer.Limit(kSite), expected);
        pacer.Release(Acquire(pacer), Answer::kSuccess);
    }
    EXPECT_EQ(pacer.Limit(kSite), 3);  // the cap: 4 in flight were too many
}

TEST(SitePacer, HoldsRequestsBeyondTheLimitUntilOneEnds) {
    SitePacer pacer(2);
    std::vector<SitePacer::Ticket> tickets = Take(pacer, 2);
    bool held = false;
    EXPECT_FALSE(pacer.TryAcquire(kSite, held));
    EXPECT_FALSE(pacer.TryAcquire(kSite, held));  // asking again is still one request held
    EXPECT_TRUE(held);
    EXPECT_EQ(pacer.Waiting(), 1);
    pacer.Release(tickets[0], Answer::kSuccess);
    const std::optional<SitePacer::Ticket> third = pacer.TryAcquire(kSite, held);
    ASSERT_TRUE(third);
    EXPECT_FALSE(held);
    EXPECT_EQ(pacer.Waiting(), 0);
    pacer.Release(*third, Answer::kSuccess);
    pacer.Release(tickets[1], Answer::kSuccess);
}

TEST(SitePacer, PauseHoldsAndStopRefusesForGood) {
    SitePacer pacer(4);
    pacer.Pause();
    EXPECT_TRUE(pacer.Paused());
    bool held[3] = {};
    for (bool& one : held) EXPECT_FALSE(pacer.TryAcquire(kSite, one));
    EXPECT_EQ(pacer.Waiting(), 3);
    pacer.Unhold(held[2]);  // a request given up
    EXPECT_EQ(pacer.Waiting(), 2);
    pacer.Resume();
    const std::optional<SitePacer::Ticket> resumed = pacer.TryAcquire(kSite, held[0]);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(pacer.Waiting(), 1);
    pacer.Release(*resumed, Answer::kSuccess);
    pacer.Stop();
    EXPECT_FALSE(pacer.TryAcquire(kSite, held[1]));
    EXPECT_FALSE(pacer.Paused());
}

}  // namespace
}  // namespace lorvane

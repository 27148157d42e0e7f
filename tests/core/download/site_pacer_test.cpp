#include "core/download/site_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace lorvane {
namespace {

using Answer = SitePacer::Answer;
const std::string kSite = SitePacer::SiteKey("http://a.example/1.html");

// A ticket for a request the pacer lets go at once.
SitePacer::Ticket Acquire(SitePacer& pacer) {
    SitePacer::Place place;
    const std::optional<SitePacer::Ticket> ticket = pacer.TryAcquire(kSite, place);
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

TEST(SitePacer, HoldsRequestsBeyondTheLimitAndGivesTurnsInTheOrderAsked) {
    SitePacer pacer(2);
    std::vector<SitePacer::Ticket> tickets = Take(pacer, 2);
    std::vector<int> woken;
    const std::function<void()> wakes[] = {[&] { woken.push_back(0); },
                                           [&] { woken.push_back(1); }};
    SitePacer::Place first{false, &wakes[0]};
    SitePacer::Place second{false, &wakes[1]};
    EXPECT_FALSE(pacer.TryAcquire(kSite, first));
    EXPECT_FALSE(pacer.TryAcquire(kSite, second));
    EXPECT_FALSE(pacer.TryAcquire(kSite, first));  // asking again is still one request held
    EXPECT_TRUE(first.held);
    EXPECT_EQ(pacer.Waiting(), 2);

    // A slot frees: the first in line is woken, and the second may not jump the line.
    pacer.Release(tickets[0], Answer::kSuccess);
    EXPECT_EQ(woken, std::vector<int>{0});
    EXPECT_FALSE(pacer.TryAcquire(kSite, second));
    const std::optional<SitePacer::Ticket> third = pacer.TryAcquire(kSite, first);
    ASSERT_TRUE(third);
    EXPECT_FALSE(first.held);
    // Nor may a newcomer jump the one still waiting.
    pacer.Release(tickets[1], Answer::kSuccess);
    EXPECT_EQ(woken, (std::vector<int>{0, 1}));
    SitePacer::Place newcomer;
    EXPECT_FALSE(pacer.TryAcquire(kSite, newcomer));
    const std::optional<SitePacer::Ticket> fourth = pacer.TryAcquire(kSite, second);
    ASSERT_TRUE(fourth);
    // The newcomer gives up: the line is empty again.
    pacer.Unhold(newcomer);
    EXPECT_EQ(pacer.Waiting(), 0);
    pacer.Release(*third, Answer::kSuccess);
    pacer.Release(*fourth, Answer::kSuccess);
}

TEST(SitePacer, TheCapRisesByOneAfterEachQuietMinute) {
    SitePacer::Clock::time_point now{std::chrono::hours(1)};
    SitePacer pacer(8, [&now] { return now; });
    std::vector<SitePacer::Ticket> tickets = Take(pacer, 5);
    pacer.Release(tickets[4], Answer::kRefused);  // limit 4, cap 4
    for (int i = 0; i < 4; ++i) pacer.Release(tickets[i], Answer::kOther);
    auto climb = [&pacer] {
        for (int i = 0; i < 20; ++i) pacer.Release(Acquire(pacer), Answer::kSuccess);
        return pacer.Limit(kSite);
    };
    EXPECT_EQ(climb(), 4);  // held at the cap
    now += SitePacer::kQuietTime - std::chrono::seconds(1);
    EXPECT_EQ(climb(), 4);
    now += std::chrono::seconds(1);
    EXPECT_EQ(climb(), 5);  // one more a quiet minute after the slow-down
    EXPECT_EQ(climb(), 5);  // and the next minute starts then
    now += SitePacer::kQuietTime;
    EXPECT_EQ(climb(), 6);
}

TEST(SitePacer, PauseHoldsAndStopRefusesForGood) {
    SitePacer pacer(4);
    pacer.Pause();
    EXPECT_TRUE(pacer.Paused());
    SitePacer::Place held[3];
    for (SitePacer::Place& one : held) EXPECT_FALSE(pacer.TryAcquire(kSite, one));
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
    pacer.Unhold(held[1]);
}

}  // namespace
}  // namespace lorvane

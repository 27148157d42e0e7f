#include "core/download/site_pacer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/eventually.h"

namespace lorvane {
namespace {

using Answer = SitePacer::Answer;
const std::string kSite = SitePacer::SiteKey("http://a.example/1.html");

// Takes `count` tickets at once, as that many workers would.
std::vector<SitePacer::Ticket> Take(SitePacer& pacer, int count) {
    std::vector<SitePacer::Ticket> tickets;
    for (int i = 0; i < count; ++i) tickets.push_back(*pacer.Acquire(kSite));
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
    pacer.Release(*pacer.Acquire(kSite), Answer::kRejected);
    EXPECT_EQ(pacer.Limit(kSite), 2);
    // Down to 1; a success sent before that does not raise it again, and a lone request's
    // refusal counts against its row.
    tickets = Take(pacer, 2);
    EXPECT_FALSE(pacer.Release(tickets[0], Answer::kRefused));
    pacer.Release(tickets[1], Answer::kSuccess);
    EXPECT_EQ(pacer.Limit(kSite), 1);
    EXPECT_FALSE(pacer.Release(*pacer.Acquire(kSite), Answer::kRefused));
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
        pacer.Release(*pacer.Acquire(kSite), Answer::kSuccess);
    }
    EXPECT_EQ(pacer.Limit(kSite), 3);  // the cap: 4 in flight were too many
}

TEST(SitePacer, HoldsRequestsBeyondTheLimitUntilOneEnds) {
    SitePacer pacer(2);
    std::vector<SitePacer::Ticket> tickets = Take(pacer, 2);
    std::atomic<bool> third{false};
    std::thread waiter([&] {
        std::optional<SitePacer::Ticket> ticket = pacer.Acquire(kSite);
        third = true;
        pacer.Release(*ticket, Answer::kSuccess);
    });
    EXPECT_TRUE(testing::Eventually([&] { return pacer.Waiting() == 1; }));
    EXPECT_FALSE(third);
    pacer.Release(tickets[0], Answer::kSuccess);
    waiter.join();
    EXPECT_TRUE(third);
    pacer.Release(tickets[1], Answer::kSuccess);
}

TEST(SitePacer, PauseHoldsAndStopEndsEveryWait) {
    SitePacer pacer(4);
    pacer.Pause();
    std::atomic<int> ended{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (!pacer.Acquire(kSite)) ++refused;
            ++ended;
        });
    }
    EXPECT_TRUE(testing::Eventually([&] { return pacer.Waiting() == 3; }));
    EXPECT_EQ(ended, 0);
    pacer.Stop();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(refused, 3);
    EXPECT_FALSE(pacer.Acquire(kSite));
}

}  // namespace
}  // namespace lorvane

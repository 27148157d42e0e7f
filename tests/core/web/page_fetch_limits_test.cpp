// How long a fetch may take, and how a caller stops one: servers that stall or trickle, and a stop
// asked for from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/web/page_fetch.h"
#include "loopback_servers.h"

namespace lorvane {
namespace {

using namespace std::chrono_literals;
using testing::RawReply;
using testing::RawServer;
using Clock = std::chrono::steady_clock;

const std::string kBlankHeaders(5000, ' ');

class FetchTimes : public ::testing::Test {
  protected:
    void TearDown() override { SetFetchLimits(FetchLimits{}); }
};

TEST_F(FetchTimes, AStopFromAnotherThreadEndsTheFetchWithinASecond) {
    RawServer server([](const std::string&) { return RawReply{"", RawReply::kHang}; });
    std::atomic<bool> stop{false};
    std::string headers;
    FetchOptions options;
    options.stop = &stop;
    options.responseHeaders = &headers;
    std::string body = "unset";
    Clock::time_point ended;
    std::thread fetch([&] {
        body = PageFetch(server.Address("/"), options);
        ended = Clock::now();
    });
    // Under the default limits the fetch would wait a minute for the answer.
    ASSERT_TRUE(server.WaitForRequests(1));
    Clock::time_point stopped = Clock::now();
    stop = true;
    fetch.join();
    EXPECT_EQ(body, "");
    EXPECT_EQ(headers, kBlankHeaders);
    EXPECT_LT(ended - stopped, 1500ms);
}

TEST_F(FetchTimes, OnlyAFlagThatIsUpStopsAFetch) {
    RawServer server;
    std::atomic<bool> stop{false};
    FetchOptions options;
    options.stop = &stop;
    EXPECT_EQ(PageFetch(server.Address("/"), options), "ok");
    stop = true;
    EXPECT_EQ(PageFetch(server.Address("/"), options), "");
    EXPECT_EQ(server.Requests().size(), 1u);  // a stop already asked for sends nothing
}

// Two bytes a second pass the stall check for ever: only the time for the whole fetch ends it.
TEST_F(FetchTimes, ATricklingServerIsCutOffAtTheTotalTime) {
    FetchLimits limits;
    limits.stallSeconds = 1;
    limits.totalSeconds = 2;
    SetFetchLimits(limits);
    RawServer server([](const std::string&) {
        return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n", RawReply::kTrickle};
    });
    Clock::time_point start = Clock::now();
    EXPECT_EQ(PageFetch(server.Address("/")), "");
    EXPECT_LT(Clock::now() - start, 4s);
}

TEST_F(FetchTimes, AFetchMayAskForItsOwnStallTime) {
    RawServer server([](const std::string&) {
        return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nx", RawReply::kHang};
    });
    FetchOptions options;
    options.stallSeconds = 1;  // the process's limit stays at a minute
    Clock::time_point start = Clock::now();
    EXPECT_EQ(PageFetch(server.Address("/"), options), "");
    EXPECT_LT(Clock::now() - start, 10s);
}

}  // namespace
}  // namespace lorvane

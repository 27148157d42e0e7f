/*
 * Tests Log, LogEnabled and SetLogSink. Arguments are streamed into one message and handed to the
 * sink only while a non-empty sink is set. Costly counts how often it is streamed, to show that
 * Log formats nothing when no sink is set.
 */
#include "core/log/log.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace lorvane {
namespace {

// Counts how often it is streamed: a message nobody listens to must never be made.
struct Costly {
    // This points at the caller's counter, which is raised once per streaming.
    int* streamed;
};
std::ostream& operator<<(std::ostream& out, const Costly& costly) {
    ++*costly.streamed;
    return out << "costly";
}

TEST(Log, MessagesReachTheSinkOnlyWhileOneListens) {
    int streamed = 0;
    Log("fetch", "before ", Costly{&streamed});
    EXPECT_FALSE(LogEnabled());
    EXPECT_EQ(streamed, 0);

    std::vector<std::pair<std::string, std::string>> heard;
    SetLogSink([&heard](std::string_view area, std::string_view message) {
        heard.emplace_back(area, message);
    });
    EXPECT_TRUE(LogEnabled());
    // Arguments are joined with no separators, numbers and characters are streamed as an ostream
    // writes them, and an empty message still reaches the sink.
    Log("fetch", "GET ", "http://a.example/", " -> ", 200, ' ', Costly{&streamed});
    Log("merge", "");
    EXPECT_EQ(streamed, 1);
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, std::string>>{
                         {"fetch", "GET http://a.example/ -> 200 costly"}, {"merge", ""}}));

    SetLogSink({});  // an empty sink stops logging
    Log("fetch", Costly{&streamed});
    EXPECT_FALSE(LogEnabled());
    EXPECT_EQ(streamed, 1);
    EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
}  // namespace lorvane

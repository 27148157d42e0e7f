// What a fetch tells the core's log: the address with the status and size of what came, or why
// nothing came; nothing at all once the sink is gone.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/web/page_fetch.h"
#include "loopback_servers.h"
#include "support/test_site.h"

namespace lorvane {
namespace {

TEST(FetchLog, TellsWhatEachFetchGotAndNothingWithoutASink) {
    testing::TestSite site;
    site.Serve("/page", testing::Page("12345"));
    std::mutex mutex;
    std::vector<std::string> lines;
    SetLogSink([&](std::string_view area, std::string_view message) {
        std::lock_guard lock(mutex);
        lines.push_back(std::string(area) + ": " + std::string(message));
    });
    PageFetch(site.Address("/page"));
    PageFetch(site.Address("/missing"));
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(testing::UnusedPort());
    PageFetch(unreachable + "/");
    SetLogSink({});
    PageFetch(site.Address("/page"));

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "fetch: " + site.Address("/page") + ": 200, 5 bytes");
    EXPECT_EQ(lines[1].rfind("fetch: " + site.Address("/missing") + ": 404, ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("fetch: " + unreachable + "/: failed (", 0), 0u) << lines[2];
}

}  // namespace
}  // namespace lorvane

// A thread keeps one libcurl handle for all its fetches; reusing it must leave nothing behind,
// whatever options the fetches before asked for.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <atomic>
#include <thread>

#include "core/web/page_fetch.h"
#include "loopback_servers.h"

namespace lorvane {
namespace {

TEST(ThreadHandle, ManyFetchesOnOneThreadLeakNothing) {
    testing::RawServer server([](const std::string&) {
        return testing::RawReply{
            "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 2\r\n\r\nok"};
    });
    std::atomic<int> pages{0};
    std::thread([&] {
        for (int i = 0; i < 30; ++i) {
            std::string headers;
            std::string cookies = "b=2";
            std::atomic<bool> stop{false};
            bool cut = false;
            FetchOptions options;
            options.responseHeaders = &headers;
            if (i % 3 == 1) options.cookies = &cookies;
            if (i % 3 == 2) options.stop = &stop;
            options.bodyCut = &cut;
            if (PageFetch(server.Address("/"), options) == "ok") ++pages;
        }
    }).join();
    EXPECT_EQ(pages, 30);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}

}  // namespace
}  // namespace lorvane

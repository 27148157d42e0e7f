// What a fetch hands back: body, header block and cookies, for whole, broken and refused transfers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/text/gbk_text.h"
#include "core/web/address.h"
#include "core/web/body_decoding.h"
#include "core/web/page_fetch.h"
#include "loopback_servers.h"
#include "support/gzip_bytes.h"
#include "support/hanging_lookup.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::Page;
using testing::RawReply;
using testing::RawServer;
using testing::Redirect;
using testing::Reply;
using testing::TestSite;
using testing::TlsServer;

const std::string kBlankHeaders(5000, ' ');

// Short waits, so that stalled transfers fail within a second or two.
class ShortLimits : public ::testing::Test {
  protected:
    void SetUp() override {
        FetchLimits limits;
        limits.connectTimeoutSeconds = 2;
        limits.stallSeconds = 1;
        SetFetchLimits(limits);
    }
    void TearDown() override { SetFetchLimits(FetchLimits{}); }
};

struct Outcome {
    std::string body;
    std::string headers;
    std::string returned;
    std::string cookies;
};

// A fetch with its own cookie list, so that nothing reaches the process's cookie store.
Outcome FetchWithCookies(const std::string& address, std::string cookies = "keep = 1") {
    Outcome outcome;
    outcome.cookies = std::move(cookies);
    FetchOptions options;
    options.cookies = &outcome.cookies;
    options.returnedCookies = &outcome.returned;
    options.responseHeaders = &outcome.headers;
    outcome.body = PageFetch(address, options);
    return outcome;
}

TEST(FetchedHeaders, BlockOfTheResponseWithSetCookieRespelled) {
    RawServer server([](const std::string&) {
        return RawReply{
            "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nX-Note: 1\r\nset-cookie: b=2\r\n"
            "SET-COOKIE: c=3; HttpOnly\r\nContent-Length: 4\r\n\r\nbody"};
    });
    Outcome outcome = FetchWithCookies(server.Address("/"), "old=0; b=1");
    EXPECT_EQ(outcome.body, "body");
    EXPECT_EQ(outcome.headers,
              "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nX-Note: 1\r\nSet-Cookie: b=2\r\n"
              "Set-Cookie: c=3; HttpOnly\r\nContent-Length: 4\r\n\r\n");
    EXPECT_EQ(outcome.returned, "a=1; b=2; c=3");
    EXPECT_EQ(outcome.cookies, "a=1; b=2; c=3; old=0");
}

// However long the header block, its status, cookies and gzip label are read.
TEST(FetchedHeaders, BlocksOfAnySizeAreRead) {
    const std::string page = "<p>\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0</p>";
    for (std::size_t blockSize : {4999u, 5000u, 60000u}) {
        SCOPED_TRACE(blockSize);
        std::string start = "HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\n";
        std::string end = "Content-Encoding: gzip\r\nContent-Length: " +
                          std::to_string(testing::GzipBytes(page).size()) + "\r\n\r\n";
        std::string block = start;
        while (block.size() + end.size() < blockSize) {
            std::size_t fill = std::min<std::size_t>(8000, blockSize - end.size() - block.size());
            block += "X-Fill: " + std::string(fill < 10 ? 0 : fill - 10, 'f') + "\r\n";
        }
        block += end;
        ASSERT_EQ(block.size(), blockSize);
        RawServer server(
            [&](const std::string&) { return RawReply{block + testing::GzipBytes(page)}; });
        Outcome outcome = FetchWithCookies(server.Address("/"));
        EXPECT_EQ(outcome.headers, block);
        EXPECT_EQ(outcome.returned, "s=1");
        EXPECT_EQ(StatusOfHeaders(outcome.headers), 200);
        EXPECT_EQ(DecodePageText(outcome.body, outcome.headers), Gbk("<p>第一章</p>"));
    }
}

TEST(FetchedHeaders, StatusOfHeadersReadsTheFirstLine) {
    EXPECT_EQ(StatusOfHeaders("HTTP/1.1 404 Not Found\r\nA: b\r\n\r\n"), 404);
    EXPECT_EQ(StatusOfHeaders("HTTP/1.0 503 Busy\r\n\r\n"), 503);
    EXPECT_EQ(StatusOfHeaders(kBlankHeaders), 0);
    EXPECT_EQ(StatusOfHeaders(""), 0);
    EXPECT_EQ(StatusOfHeaders("HTTP/1.1 \r\n"), 0);
}

using BrokenTransfers = ShortLimits;

// Only a complete response is a page: whatever breaks the transfer gives the empty body of a failed
// fetch, so that the caller tries again instead of keeping a truncated page.
TEST_F(BrokenTransfers, GiveAnEmptyBody) {
    const std::string head = "HTTP/1.1 200 OK\r\nSet-Cookie: z=9\r\nContent-Length: 1000\r\n\r\n";
    struct Case {
        const char* what;
        RawReply reply;
    } cases[] = {
        {"dropped mid-body", {head + std::string(100, 'x'), RawReply::kClose}},
        // One byte only: libcurl averages the speed over the last five seconds.
        {"stalled mid-body", {head + "x", RawReply::kHang}},
        {"accepted, never answered", {"", RawReply::kHang}},
        {"closed without an answer", {"", RawReply::kClose}},
        {"chunked body cut",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", RawReply::kClose}},
    };
    // All at once: the stalls each take a second or two.
    std::vector<std::thread> fetches;
    for (const Case& c : cases) {
        fetches.emplace_back([&c] {
            RawServer server([&c](const std::string&) { return c.reply; });
            Outcome outcome = FetchWithCookies(server.Address("/"));
            EXPECT_EQ(outcome.body, "") << c.what;
            EXPECT_EQ(outcome.headers, kBlankHeaders) << c.what;
            EXPECT_EQ(outcome.returned, "") << c.what;
            EXPECT_EQ(outcome.cookies, "keep=1") << c.what;
        });
    }
    for (std::thread& fetch : fetches) fetch.join();
}

TEST(FailedFetch, UnreachablePortGivesNothingButBlanks) {
    Outcome outcome = FetchWithCookies("http://127.0.0.1:" + std::to_string(testing::UnusedPort()));
    EXPECT_EQ(outcome.body, "");
    EXPECT_EQ(outcome.headers, kBlankHeaders);
    EXPECT_EQ(outcome.returned, "");
    EXPECT_EQ(outcome.cookies, "keep=1");  // still merged
}

using FailedFetches = ShortLimits;

// Why a fetch got no answer, for the reports that name it.
TEST_F(FailedFetches, SayWhyThereIsNoAnswer) {
    TestSite site;
    site.Serve("/loop", Redirect("/loop"));
    RawServer silent([](const std::string&) { return RawReply{"", RawReply::kHang}; });
    const std::pair<std::string, FetchFailure> cases[] = {
        {"http://127.0.0.1:" + std::to_string(testing::UnusedPort()), FetchFailure::kRefused},
        {testing::HangingLookup::Address("/"), FetchFailure::kNameNotFound},
        {site.Address("/loop"), FetchFailure::kTooManyRedirects},
        {silent.Address("/"), FetchFailure::kTimeout},
        {site.Address("/"), FetchFailure::kNone},  // a 404 is an answer
    };
    for (const auto& [address, expected] : cases) {
        FetchFailure failure = FetchFailure::kConnection;
        FetchOptions options;
        options.failure = &failure;
        PageFetch(address, options);
        EXPECT_EQ(failure, expected) << address;
    }
}

class HttpPages : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int left = 1; left <= 21; ++left) {
            site_.Serve("/hop/" + std::to_string(left),
                        Redirect("/hop/" + std::to_string(left - 1)));
        }
        site_.Serve("/hop/0", Page("arrived", "text/plain"));
        site_.Serve("/loop", Redirect("/loop"));
        site_.Serve("/to-file", Redirect("file:///etc/hostname"));
        site_.Serve("/missing", Reply{404, "no such chapter"});
    }

    std::string Fetch(const std::string& path, std::string* headers = nullptr,
                      bool noRedirect = false) {
        FetchOptions options;
        options.responseHeaders = headers;
        options.noRedirect = noRedirect;
        return PageFetch(site_.Address(path), options);
    }

    TestSite site_;
};

TEST_F(HttpPages, RedirectsAreFollowedUpToTwentyHops) {
    struct Case {
        std::string path;
        std::string body;
        int status;
    } cases[] = {
        {"/hop/3", "arrived", 200}, {"/hop/20", "arrived", 200}, {"/hop/21", "", 0},
        {"/loop", "", 0},           {"/to-file", "", 0},  // only http and https are followed
    };
    for (const Case& c : cases) {
        std::string headers;
        EXPECT_EQ(Fetch(c.path, &headers), c.body) << c.path;
        EXPECT_EQ(StatusOfHeaders(headers), c.status) << c.path;
        if (c.status == 200) {
            EXPECT_EQ(headers.find("Location"), std::string::npos) << headers;
        }
    }
}

TEST_F(HttpPages, NoRedirectReturnsTheRedirectItself) {
    std::string headers;
    EXPECT_EQ(Fetch("/hop/2", &headers, true), "moving");
    EXPECT_EQ(StatusOfHeaders(headers), 302);
    EXPECT_NE(headers.find("\r\nLocation: /hop/1\r\n"), std::string::npos);
}

TEST_F(HttpPages, ErrorStatusesKeepTheirBody) {
    std::string headers;
    EXPECT_EQ(Fetch("/missing", &headers), "no such chapter");
    EXPECT_EQ(StatusOfHeaders(headers), 404);
}

// A body past the cap keeps its first kMaxBodyBytes bytes, whether or not it declared its size.
TEST(LargeBodies, ABodyPastTheCapIsCutThere) {
    TestSite site;
    // Chunked bodies, which declare no size.
    auto streamed = [](std::size_t total) {
        Reply reply = Page("0," + std::string(total - 2, 'p'), "text/plain");
        reply.chunked = true;
        return reply;
    };
    site.Serve("/at-cap", streamed(kMaxBodyBytes));
    site.Serve("/past-cap", streamed(kMaxBodyBytes + 1));
    site.Serve("/far-past-cap", streamed(40 * kMaxBodyBytes));
    site.Serve("/declared", Page(std::string(kMaxBodyBytes + 100'000, 'd'), "text/plain"));
    struct Case {
        const char* path;
        bool cut;
    } cases[] = {
        {"/at-cap", false}, {"/past-cap", true}, {"/far-past-cap", true}, {"/declared", true}};
    for (const Case& c : cases) {
        std::string headers;
        bool cut = !c.cut;
        FetchOptions options;
        options.responseHeaders = &headers;
        options.bodyCut = &cut;
        std::string body = PageFetch(site.Address(c.path), options);
        EXPECT_EQ(body.size(), kMaxBodyBytes) << c.path;
        EXPECT_EQ(body.substr(0, 2), c.path == std::string("/declared") ? "dd" : "0,") << c.path;
        EXPECT_EQ(cut, c.cut) << c.path;
        EXPECT_EQ(StatusOfHeaders(headers), 200) << c.path;
    }
}

TEST(FetchedPages, GzipAndUtf8BodiesArriveRawAndDecodeToGbk) {
    TestSite site;
    const std::string utf8 = "<p>\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0</p>";
    site.Serve("/gz", Reply{200, testing::GzipBytes(utf8), {{"CONTENT-ENCODING", "GZIP"}}});
    site.Serve("/gbk", Page(Gbk("<p>第一章</p>"), "text/html; charset=gbk"));
    std::string headers;
    FetchOptions options;
    options.responseHeaders = &headers;
    std::string body = PageFetch(site.Address("/gz"), options);
    EXPECT_EQ(body, testing::GzipBytes(utf8));  // no decoding on the way
    EXPECT_EQ(DecodePageText(body, headers), Gbk("<p>第一章</p>"));
    body = PageFetch(site.Address("/gbk"), options);
    EXPECT_EQ(DecodePageText(body, headers), Gbk("<p>第一章</p>"));
}

// Cookies live under /store, so the other tests never see them.
TEST(CookieStore, KeepsCookiesBetweenCallsUnlessTheCallerKeepsItsOwn) {
    TestSite site;
    site.Serve("/store/set", Reply{200, "set", {{"Set-Cookie", "kept=1; Path=/store"}}});
    site.Serve("/store/set-other", Reply{200, "set", {{"Set-Cookie", "other=3; Path=/store"}}});
    site.Handle("/store/echo",
                [](const testing::Request& request) { return Page(request.Header("Cookie")); });

    std::string returned;
    FetchOptions stored;
    stored.returnedCookies = &returned;
    EXPECT_EQ(PageFetch(site.Address("/store/set"), stored), "set");
    EXPECT_EQ(returned, "kept=1");
    EXPECT_EQ(PageFetch(site.Address("/store/echo")), "kept=1");
    std::string fromAnotherThread;
    std::thread([&] { fromAnotherThread = PageFetch(site.Address("/store/echo")); }).join();
    EXPECT_EQ(fromAnotherThread, "kept=1");

    std::string mine = "mine=2";
    FetchOptions own;
    own.cookies = &mine;
    EXPECT_EQ(PageFetch(site.Address("/store/echo"), own), "mine=2");
    EXPECT_EQ(PageFetch(site.Address("/store/set-other"), own), "set");
    EXPECT_EQ(mine, "other=3; mine=2");
    EXPECT_EQ(PageFetch(site.Address("/store/echo")), "kept=1");  // other=3 was not stored
}

TEST(FetchedPages, TwentyThreadsAtOnceEachGetTheirOwnPages) {
    TestSite site;
    auto number = [](int thread, int page) { return std::to_string(thread * 100 + page); };
    for (int t = 0; t < 20; ++t) {
        for (int i = 0; i < 10; ++i)
            site.Serve("/page/" + number(t, i), Page("page " + number(t, i)));
    }
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 20; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                if (PageFetch(site.Address("/page/" + number(t, i))) != "page " + number(t, i)) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

// A certificate for 127.0.0.1 made for the test, signed by itself.
class SecurePages : public ShortLimits {
  protected:
    void SetUp() override {
        ShortLimits::SetUp();
        cert_ = (dir_.Path() / "cert.pem").string();
        key_ = (dir_.Path() / "key.pem").string();
        std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
            key_ + " -out " + cert_ + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void Trust() {
        FetchLimits limits;
        limits.certificateFile = cert_;
        SetFetchLimits(limits);
    }

    testing::TemporaryWorkDir dir_;
    std::string cert_;
    std::string key_;
};

TEST_F(SecurePages, SelfSignedIsRefusedUnlessTrusted) {
    TlsServer secure(cert_, key_);
    secure.Routes().Get(
        "/Book/Page", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("secret " + request.get_param_value("Q"), "text/plain");
        });
    secure.Start();
    TestSite plain;
    plain.Serve("/go-secure", Redirect(secure.Address("/Book/Page?Q=Up", "https")));
    std::string headers;
    FetchOptions options;
    options.responseHeaders = &headers;
    std::string capitals = "HTTPS://127.0.0.1:" + std::to_string(secure.Port()) + "/Book/Page?Q=Up";
    EXPECT_EQ(PageFetch(capitals, options), "");
    EXPECT_EQ(headers, kBlankHeaders);
    EXPECT_EQ(PageFetch(plain.Address("/go-secure")), "");

    Trust();
    EXPECT_EQ(PageFetch(capitals, options), "secret Up");
    EXPECT_EQ(StatusOfHeaders(headers), 200);
    EXPECT_EQ(PageFetch(plain.Address("/go-secure")), "secret Up");
}

}  // namespace
}  // namespace lorvane

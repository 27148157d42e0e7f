// The exact bytes a fetch puts on the wire, read by a raw socket server.
#include <gtest/gtest.h>

#include <thread>

#include "core/web/page_fetch.h"
#include "loopback_servers.h"

namespace lorvane {
namespace {

using testing::RawReply;
using testing::RawServer;

const std::string kAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";
const std::string kLanguageLine = "Accept-Language: zh-cn\r\n";
const std::string kFormLine = "Content-Type: application/x-www-form-urlencoded\r\n";

class RequestBytes : public ::testing::Test {
  protected:
    std::string HostLine() const {
        return "Host: 127.0.0.1:" + std::to_string(server_.Port()) + "\r\n";
    }

    // The one request that `address` made the server see.
    std::string SentFor(const std::string& address, const FetchOptions& options = {}) {
        std::size_t before = server_.Requests().size();
        EXPECT_EQ(PageFetch(address, options), "ok") << address;
        std::vector<std::string> requests = server_.Requests();
        EXPECT_EQ(requests.size(), before + 1);
        return requests.empty() ? "" : requests.back();
    }

    RawServer server_;
};

TEST_F(RequestBytes, PlainGetCarriesTheFourDefaultHeadersInOrder) {
    std::string address = server_.Address("/Book/1.html?Page=2&Sort=Desc");
    EXPECT_EQ(SentFor(address), "GET /Book/1.html?Page=2&Sort=Desc HTTP/1.1\r\n" + HostLine() +
                                    kAgentLine + "Accept: */*\r\nReferer: " + address + "\r\n" +
                                    kLanguageLine + kFormLine + "\r\n");
}

TEST_F(RequestBytes, AddressFormsGiveTheirRequestLines) {
    std::string port = std::to_string(server_.Port());
    struct Case {
        std::string address;
        std::string requestLine;
    } cases[] = {
        {"127.0.0.1:" + port, "GET / HTTP/1.1"},
        {"http://127.0.0.1:" + port, "GET / HTTP/1.1"},
        {"HTTP://127.0.0.1:" + port + "/Dir/Page.HTML?A=B", "GET /Dir/Page.HTML?A=B HTTP/1.1"},
        {"127.0.0.1:" + port + "/a/../b/./c", "GET /a/../b/./c HTTP/1.1"},
        {"127.0.0.1:" + port + "/a b", "GET /a%20b HTTP/1.1"},
        // libcurl 7.88 writes escapes in lower case; both cases stand for the same bytes.
        {"127.0.0.1:" + port + "/\xCA\xE9/1.html", "GET /%ca%e9/1.html HTTP/1.1"},
        {"127.0.0.1:" + port + "/p?q=1#part", "GET /p?q=1 HTTP/1.1"},
    };
    for (const Case& c : cases) {
        std::string sent = SentFor(c.address);
        EXPECT_EQ(sent.substr(0, sent.find("\r\n")), c.requestLine) << c.address;
        EXPECT_NE(sent.find("\r\nReferer: " + c.address + "\r\n"), std::string::npos) << sent;
    }
}

TEST_F(RequestBytes, MethodsAndBodies) {
    std::string address = server_.Address("/form");
    std::string head = " /form HTTP/1.1\r\n" + HostLine() + kAgentLine +
                       "Accept: */*\r\nReferer: " + address + "\r\n" + kLanguageLine + kFormLine;
    struct Case {
        int method;
        std::string postText;
        std::string postBytes;
        std::string sent;
    } cases[] = {
        {3, "ignored", "", "GET" + head + "\r\n"},
        {-1, "", "", "GET" + head + "\r\n"},
        {1, "a=1&b=2", "", "POST" + head + "Content-Length: 7\r\n\r\na=1&b=2"},
        {1, "", "", "POST" + head + "Content-Length: 0\r\n\r\n"},
        {1, "loses", std::string("b\0\xff", 3),
         "POST" + head + "Content-Length: 3\r\n\r\n" + std::string("b\0\xff", 3)},
        {2, "", "", "HEAD" + head + "\r\n"},
        {2, "q=1", "", "HEAD" + head + "Content-Length: 3\r\n\r\nq=1"},
    };
    for (const Case& c : cases) {
        FetchOptions options;
        options.method = c.method;
        options.postText = c.postText;
        options.postBytes = c.postBytes;
        std::string expectedBody = c.method == 2 ? "" : "ok";
        std::size_t before = server_.Requests().size();
        EXPECT_EQ(PageFetch(address, options), expectedBody) << c.method;
        ASSERT_EQ(server_.Requests().size(), before + 1);
        EXPECT_EQ(server_.Requests().back(), c.sent) << c.method;
    }
}

// The headers behind Host and User-Agent for a given set of extra headers: the presence tests are
// exact in letter case, and libcurl adds nothing of its own.
TEST_F(RequestBytes, ExtraHeadersAndTheDefaultsAddedToThem) {
    std::string address = server_.Address("/x");
    std::string referer = "Referer: " + address + "\r\n";
    std::string mine = "a=1; b=2";
    std::string injecting = "a=1\nX-Injected: 1";
    struct Case {
        std::string extraHeaders;
        std::string* cookies;
        std::string agentLine;
        std::string headers;
    } cases[] = {
        {"Referer: http://elsewhere/", nullptr, kAgentLine,
         "Referer: http://elsewhere/\r\nAccept: */*\r\n" + kLanguageLine + kFormLine},
        {"referer: http://elsewhere/", nullptr, kAgentLine,
         "referer: http://elsewhere/\r\nAccept: */*\r\n" + referer + kLanguageLine + kFormLine},
        {"X-Token: 7\r\nUser-Agent: Reader 2", nullptr, "",
         "X-Token: 7\r\nUser-Agent: Reader 2\r\nAccept: */*\r\n" + referer + kLanguageLine +
             kFormLine},
        {"Accept-Language: en\r\nContent-Type: text/plain\r\nAccept: text/html", nullptr,
         kAgentLine,
         "Accept-Language: en\r\nContent-Type: text/plain\r\nAccept: text/html\r\n" + referer},
        // "Accept:" occurs inside another name, so none is added, and libcurl must not add one.
        {"X-Accept: 1", nullptr, kAgentLine,
         "X-Accept: 1\r\n" + referer + kLanguageLine + kFormLine},
        {"X-Empty:", nullptr, kAgentLine,
         "X-Empty:\r\nAccept: */*\r\n" + referer + kLanguageLine + kFormLine},
        {"", &mine, kAgentLine,
         "Accept: */*\r\n" + referer + kLanguageLine + kFormLine + "Cookie: a=1; b=2\r\n"},
        {"", &injecting, kAgentLine,
         "Accept: */*\r\n" + referer + kLanguageLine + kFormLine + "Cookie: a=1 X-Injected: 1\r\n"},
    };
    for (const Case& c : cases) {
        FetchOptions options;
        options.extraHeaders = c.extraHeaders;
        std::string cookies;
        if (c.cookies) {
            cookies = *c.cookies;
            options.cookies = &cookies;
        }
        EXPECT_EQ(SentFor(address, options),
                  "GET /x HTTP/1.1\r\n" + HostLine() + c.agentLine + c.headers + "\r\n")
            << c.extraHeaders;
    }
}

TEST_F(RequestBytes, ALaterCallOnTheSameConnectionSendsOnlyItsOwnRequest) {
    std::string address = server_.Address("/again");
    FetchOptions post;
    post.method = 1;
    post.postText = "a=1";
    post.extraHeaders = "X-Once: 1";
    SentFor(address, post);
    EXPECT_EQ(SentFor(address), "GET /again HTTP/1.1\r\n" + HostLine() + kAgentLine +
                                    "Accept: */*\r\nReferer: " + address + "\r\n" + kLanguageLine +
                                    kFormLine + "\r\n");
    EXPECT_EQ(server_.Connections(), 1);
}

TEST(RequestThroughProxy, PlainGoesThroughTheProxySecureIsTunnelled) {
    RawServer proxy([](const std::string&) {
        return RawReply{"HTTP/1.1 403 Forbidden\r\nContent-Length: 2\r\n\r\nno", RawReply::kClose};
    });
    FetchOptions options;
    options.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
    EXPECT_EQ(PageFetch("http://novel.test/book/1.html", options), "no");
    EXPECT_EQ(PageFetch("https://novel.test/book/1.html", options), "");
    std::vector<std::string> requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")),
              "GET http://novel.test/book/1.html HTTP/1.1");
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "CONNECT novel.test:443 HTTP/1.1");
}

// Scheme, host, port and path stay apart: a host part that is no host name is not fetched at all,
// and an empty port is the scheme's own.
TEST(RequestThroughProxy, TheAddressPartsStayApart) {
    RawServer proxy;
    FetchOptions options;
    options.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
    struct Case {
        const char* address;
        const char* requestLine;  // null: nothing may be sent
    } cases[] = {
        {"http://novel.test:/book/1.html", "GET http://novel.test/book/1.html HTTP/1.1"},
        {"http://novel.test/a?q=1#part", "GET http://novel.test/a?q=1 HTTP/1.1"},
        {"http://novel.test?id=5", nullptr},
        {"http://user:secret@novel.test/x", nullptr},
        {"http://novel.test#top", nullptr},
        {"http://novel.test:0/x", nullptr},
        {"http://no host/x", nullptr},
    };
    for (const Case& c : cases) {
        std::size_t before = proxy.Requests().size();
        EXPECT_EQ(PageFetch(c.address, options), c.requestLine ? "ok" : "") << c.address;
        std::vector<std::string> requests = proxy.Requests();
        ASSERT_EQ(requests.size(), before + (c.requestLine ? 1 : 0)) << c.address;
        if (c.requestLine) {
            EXPECT_EQ(requests.back().substr(0, requests.back().find("\r\n")), c.requestLine);
        }
    }
}

}  // namespace
}  // namespace lorvane

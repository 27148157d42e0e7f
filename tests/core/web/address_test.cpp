/*
 * Checks the address helpers against tables of inputs: reducing an address to its host, telling
 * web schemes from others, finding the port and the path, and resolving a link against the address
 * of the page it came from. Each row streams its input into the failure message, so a failing row
 * can be told apart from the rest of its table.
 */
#include "core/web/address.h"

#include <gtest/gtest.h>

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

TEST(SiteOfAddress, ReducesAnAddressToItsHost) {
    struct Case {
        const char* address;
        bool keepPort;
        const char* site;
    } cases[] = {
        {"HTTP://WWW.Example.COM:8080/Book/1.html", false, "www.example.com"},
        {"HTTP://WWW.Example.COM:8080/Book/1.html", true, "www.example.com:8080"},
        {"Example.com", false, "example.com"},
        {"example.com/", false, "example.com"},
        {"http://example.com", false, "example.com"},
        {"https://example.com/a", false, "example.com"},
        {"https://", false, ""},
        {"", false, ""},
        {"www.a.com/x?u=http://b.com/", false, "b.com"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SiteOfAddress(c.address, c.keepPort), c.site) << c.address;
    }
}

// An address with no scheme, an empty scheme, or a "://" only inside its query counts as a web
// address, and schemes are compared without regard to case, as "HTTPS" and "FILE" show.
TEST(IsWebAddress, HttpHttpsOrNoSchemeAtAll) {
    for (const char* web : {"http://a.com/b", "HTTPS://a.com", "a.com/b", "a.com/?u=ftp://b",
                            "127.0.0.1:8080/x", "://x"}) {
        EXPECT_TRUE(IsWebAddress(web)) << web;
    }
    for (const char* other :
         {"ftp://a.com/b", "file:///etc/passwd", "FILE://x", "javascript://x", "data://x"}) {
        EXPECT_FALSE(IsWebAddress(other)) << other;
    }
}

// A written port wins over the scheme's default, https in any case gives 443, and everything else,
// even the empty address, gives 80; a port that is not a number gives 0, not the default.
TEST(PortOfAddress, WrittenPortOrTheSchemesDefault) {
    EXPECT_EQ(PortOfAddress("https://a.com/x"), 443);
    EXPECT_EQ(PortOfAddress("HTTPS://a.com"), 443);
    EXPECT_EQ(PortOfAddress("http://a.com/x"), 80);
    EXPECT_EQ(PortOfAddress("a.com"), 80);
    EXPECT_EQ(PortOfAddress("https://a.com:8443/x"), 8443);
    EXPECT_EQ(PortOfAddress("a.com:81"), 81);
    EXPECT_EQ(PortOfAddress("a.com:x"), 0);
    EXPECT_EQ(PortOfAddress(""), 80);
}

// The path keeps its case, query and fragment; an address with no path, even one with a port,
// gives "/".
TEST(PathOfAddress, EverythingBehindTheHost) {
    EXPECT_EQ(PathOfAddress("http://a.com"), "/");
    EXPECT_EQ(PathOfAddress("http://a.com:8080"), "/");
    EXPECT_EQ(PathOfAddress("HTTP://A.com/Book/Index.html?Q=Ab#x"), "/Book/Index.html?Q=Ab#x");
    EXPECT_EQ(PathOfAddress("a.com/b"), "/b");
}

TEST(ResolveAddress, FormsALinksAddressAsABrowserDoes) {
    struct Case {
        const char* base;
        const char* link;
        const char* address;
    } cases[] = {
        {"http://a.com/b/12/index.html", "345.html", "http://a.com/b/12/345.html"},
        {"http://a.com/b/12/", "345.html", "http://a.com/b/12/345.html"},
        {"http://a.com/b/12", "345.html", "http://a.com/b/345.html"},
        {"http://a.com/b/12/", "./345.html", "http://a.com/b/12/345.html"},
        {"http://a.com/b/12/", "../13/1.html", "http://a.com/b/13/1.html"},
        {"http://a.com/b/12/", "../../../x.html", "http://a.com/x.html"},
        {"http://a.com/b/12/", "1/", "http://a.com/b/12/1/"},
        {"http://a.com/b/12/", "/c/1.html", "http://a.com/c/1.html"},
        {"http://a.com:8080/b/", "/c/1.html", "http://a.com:8080/c/1.html"},
        {"https://a.com/b/", "//m.a.com/1.html", "https://m.a.com/1.html"},
        {"http://a.com/b/", "HTTPS://c.org/1.html", "HTTPS://c.org/1.html"},
        {"http://a.com/r.php?id=4#top", "?id=5", "http://a.com/r.php?id=5"},
        {"http://a.com/b/r.php?id=4", "r.php?id=4&c=9", "http://a.com/b/r.php?id=4&c=9"},
        {"http://a.com/b/r.php?id=4", "#c", "http://a.com/b/r.php?id=4#c"},
        {"http://a.com", "1.html", "http://a.com/1.html"},
        {"a.com/b/", " 1.html\n", "http://a.com/b/1.html"},
        {"http://a.com/b/", "mailto:x@a.com", "mailto:x@a.com"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveAddress(c.base, c.link), c.address) << c.base << " + " << c.link;
    }
}

}  // namespace
}  // namespace lorvane

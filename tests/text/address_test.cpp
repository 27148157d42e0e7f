/*
 * Checks the address and text helpers: TextBetween cuts text between two markers, SiteOfAddress
 * reduces an address to its host, and PortOfAddress and PathOfAddress give the port and the part
 * behind the host.
 */
#include "web/address.h"

#include <gtest/gtest.h>

#include "text/gbk_text.h"

namespace lorvane {
namespace {

TEST(TextBetween, CutsBehindTheFirstLeftMarker) {
    // Only the first left marker counts; the right marker is looked for after it.
    EXPECT_EQ(TextBetween("x<a>1</a><a>2</a>", "<a>", "</a>"), "1");
    // A right marker before the left one does not count; none follows the left marker, so the
    // result is "".
    EXPECT_EQ(TextBetween("</a>x<a>", "<a>", "</a>"), "");
    // An empty left marker cuts from the start, while an empty right marker gives "".
    EXPECT_EQ(TextBetween("abc", "", "c"), "ab");
    EXPECT_EQ(TextBetween("abc", "a", ""), "");
    EXPECT_EQ(TextBetween("", "a", "b"), "");
    // With these arguments, markers match regardless of case.
    EXPECT_EQ(TextBetween("<A>x</A>", "<a>", "</a>", 1, true), "x");
    // Starting later skips the first pair.
    EXPECT_EQ(TextBetween("a1b a2b", "a", "b", 3), "2");
}

TEST(TextBetween, QuoteMarkerStandsForADoubleQuote) {
    std::string page = "<div id=\"content\">body</div>";
    EXPECT_EQ(TextBetween(page, Gbk("<div id=#引号content#引号>"), "</div>"), "body");
}

TEST(TextBetween, NeverMatchesASecondByte) {
    // F2 5C is one character whose second byte is a backslash.
    std::string text = Gbk("螅") + "x\\y\\";
    // The backslash inside the character is not taken as a marker, so the first match is the one
    // before "y".
    EXPECT_EQ(TextBetween(text, "\\", "\\"), "y");
}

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

TEST(PortOfAddress, WrittenPortOrTheSchemesDefault) {
    EXPECT_EQ(PortOfAddress("https://a.com/x"), 443);
    EXPECT_EQ(PortOfAddress("HTTPS://a.com"), 443);
    EXPECT_EQ(PortOfAddress("http://a.com/x"), 80);
    EXPECT_EQ(PortOfAddress("a.com"), 80);
    EXPECT_EQ(PortOfAddress("https://a.com:8443/x"), 8443);
    EXPECT_EQ(PortOfAddress("a.com:81"), 81);
    // A port that is not a number gives 0, while an empty address falls back to 80.
    EXPECT_EQ(PortOfAddress("a.com:x"), 0);
    EXPECT_EQ(PortOfAddress(""), 80);
}

TEST(PathOfAddress, EverythingBehindTheHost) {
    // An address with no path still gives "/".
    EXPECT_EQ(PathOfAddress("http://a.com"), "/");
    EXPECT_EQ(PathOfAddress("http://a.com:8080"), "/");
    EXPECT_EQ(PathOfAddress("HTTP://A.com/Book/Index.html?Q=Ab#x"), "/Book/Index.html?Q=Ab#x");
    EXPECT_EQ(PathOfAddress("a.com/b"), "/b");
}

}  // namespace
}  // namespace lorvane

/*
 * Checks FetchChapterList against a local TestSite. It fetches a list page and brings its text to
 * GBK whatever the page's charset. It then reads the title, author and chapter rows with the
 * request's patterns, and reports a ListFailure kind and the HTTP status when it cannot. Rows are
 * numbered by position, checked and waiting. ChapterAddressPrefix and CountOccurrences are checked
 * on their own, and long or oversized list pages are checked against the body caps.
 */
#include "core/chapters/chapter_list_fetch.h"

#include <gtest/gtest.h>

#include "core/text/gbk_text.h"
#include "core/web/page_fetch.h"
#include "support/gzip_bytes.h"
#include "support/test_site.h"

namespace lorvane {
namespace {

using testing::Page;
using testing::Reply;
using testing::TestSite;

// The title has ASCII and full-width blanks around it and the author has a blank inside, to check
// trimming and removal.
const char* kListPage = R"(<html><h1>  长夜　</h1><p>作者：林 一</p>
<dd><a href="1.html">第一章</a></dd>
<dd><a href="2.html">第二章</a></dd>
<dd><a href="3.html">第三章</a></dd></html>)";

ChapterListRequest RequestFor(const std::string& address) {
    ChapterListRequest request;
    request.address = address;
    request.titlePattern = "<h1>(.*?)</h1>";
    // Run through Gbk because it is matched against GBK text. The \S*? part lets other characters
    // sit between the two characters of the label, and the colon may be full-width or ASCII.
    request.authorPattern = Gbk("<p>作\\S*?者[：:](.*?)</p>");
    // The first group is the chapter's address and the second its title.
    request.listPattern = R"re(<dd><a href="(.*?)">(.*?)</a></dd>)re";
    return request;
}

TEST(FetchChapterList, ReadsTitleAuthorAndRowsFromAGbkPage) {
    TestSite site;
    site.Serve("/b/12/index.html", Page(Gbk(kListPage), "text/html; charset=gbk"));
    const std::string address = site.Address("/b/12/index.html");
    ChapterListResult result = FetchChapterList(RequestFor(address));

    ASSERT_EQ(result.failure, ListFailure::kNone);
    EXPECT_EQ(result.title, Gbk("长夜"));   // blanks trimmed at both ends only
    EXPECT_EQ(result.author, Gbk("林一"));  // every blank removed
    // The chapter addresses are relative, so the prefix is the list page's folder.
    EXPECT_EQ(result.addressPrefix, site.Address("/b/12/"));
    ASSERT_EQ(result.rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(result.rows[i].number, std::to_string(i + 1));
        EXPECT_TRUE(result.rows[i].checked);
        EXPECT_EQ(result.rows[i].status, RowStatus::kWaiting);
    }
    EXPECT_EQ(result.rows[1].title, Gbk("第二章"));
    EXPECT_EQ(result.rows[1].address, "2.html");
}

TEST(FetchChapterList, ConvertsAUtf8Page) {
    TestSite site;
    // The same page sent as UTF-8 still comes back in GBK.
    site.Serve("/book/", Page(kListPage, "text/html; charset=utf-8"));
    ChapterListResult result = FetchChapterList(RequestFor(site.Address("/book/")));
    ASSERT_EQ(result.failure, ListFailure::kNone);
    EXPECT_EQ(result.title, Gbk("长夜"));
    EXPECT_EQ(result.rows.at(2).title, Gbk("第三章"));
}

TEST(FetchChapterList, GroupPairsMakeRows) {
    TestSite site;
    site.Serve("/", Page("<h1>T</h1><li>a1|t1 a2|t2</li><li>a3|t3 a4|t4</li><li>a5|t5 a6|t6</li>"));
    ChapterListRequest request = RequestFor(site.Address("/"));
    // Four groups make two rows per match, read as address then title in pairs, so three matches
    // give rows 1 to 6 in page order.
    request.listPattern = R"re(<li>(\w+)\|(\w+) (\w+)\|(\w+)</li>)re";
    ChapterListResult result = FetchChapterList(request);
    ASSERT_EQ(result.rows.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(result.rows[i].number, std::to_string(i + 1));
        EXPECT_EQ(result.rows[i].address, "a" + std::to_string(i + 1));
        EXPECT_EQ(result.rows[i].title, "t" + std::to_string(i + 1));
    }

    // The title still matches, so found() is true while the failure is kNoChapters.
    request.listPattern = R"re(<li>(\w+)\|)re";  // one group: a book, but no rows
    result = FetchChapterList(request);
    EXPECT_TRUE(result.found());
    EXPECT_EQ(result.failure, ListFailure::kNoChapters);
    EXPECT_TRUE(result.rows.empty());
}

// Markup writes "&" in an address as "&amp;"; the address is what a browser would follow.
TEST(FetchChapterList, AddressesAreReadAsTheBrowserFollowsThem) {
    TestSite site;
    site.Serve("/read.php", Page(R"(<h1>T</h1>
<dd><a href="read.php?bid=5&amp;cid=1">1</a></dd>
<dd><a href="read.php?bid=5&AMP;cid=2&amp;amp;x">2</a></dd>
<dd><a href="read.php?bid=5&cid=3">3</a></dd>)"));
    const ChapterListResult result = FetchChapterList(RequestFor(site.Address("/read.php")));
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(result.rows[0].address, "read.php?bid=5&cid=1");
    // Each '&amp;' is decoded once, in any letter case, so '&amp;amp;' leaves '&amp;' and a bare
    // '&' stays.
    EXPECT_EQ(result.rows[1].address, "read.php?bid=5&cid=2&amp;x");
    EXPECT_EQ(result.rows[2].address, "read.php?bid=5&cid=3");
}

TEST(FetchChapterList, NoTitleIsAFailedFetch) {
    TestSite site;
    site.Serve("/", Page(Gbk(kListPage)));
    ChapterListRequest request = RequestFor(site.Address("/"));
    request.titlePattern = "<h2>(.*?)</h2>";
    ChapterListResult result = FetchChapterList(request);
    EXPECT_EQ(result.failure, ListFailure::kNoTitle);
    EXPECT_FALSE(result.found());
    // The author and rows stay empty too, though the page has both.
    EXPECT_TRUE(result.author.empty());
    EXPECT_TRUE(result.rows.empty());

    request.titlePattern = "<h1>.*?</h1>";  // no group
    EXPECT_EQ(FetchChapterList(request).failure, ListFailure::kNoTitle);

    // Nothing listens on port 1.
    result = FetchChapterList(RequestFor("http://127.0.0.1:1/"));
    EXPECT_EQ(result.failure, ListFailure::kUnreachable);
    // No reply means no status, so httpStatus stays 0.
    EXPECT_EQ(result.httpStatus, 0);
}

TEST(FetchChapterList, AnErrorPageNamesNoBook) {
    TestSite site;
    // The error page's own heading would pass for a title.
    site.Serve("/gone/", Reply{404, "<html><h1>404 Not Found</h1></html>"});
    // A real list page under an error status is still refused, with its title and rows left empty.
    site.Serve("/down/", Reply{503, Gbk(kListPage)});
    for (const char* path : {"/gone/", "/down/"}) {
        const ChapterListResult result = FetchChapterList(RequestFor(site.Address(path)));
        EXPECT_EQ(result.failure, ListFailure::kErrorStatus) << path;
        EXPECT_FALSE(result.found()) << path;
        EXPECT_TRUE(result.title.empty()) << path;
        EXPECT_TRUE(result.rows.empty()) << path;
    }
    EXPECT_EQ(FetchChapterList(RequestFor(site.Address("/gone/"))).httpStatus, 404);
}

TEST(ChapterAddressPrefix, CutsAsManyStepsAsTheChapterAddressCarries) {
    const std::string list = "http://h.com/b/12/index.html";
    struct Case {
        const char* chapter;
        const char* prefix;
    } cases[] = {
        {"345.html", "http://h.com/b/12/"},
        {"12/345.html", "http://h.com/b/"},
        {"/b/12/345.html", "http://h.com"},
        {"/345.html", "http://h.com/b/12"},
        {"", "http://h.com/b/12/"},
        {"http://other.com/b/1.html", ""},
        {"https://x.com/1.html", ""},  // complete however few steps it has
        {"a/b/c/d/e/f/g.html", ""},
        // Deeper than the list, from the site's root: the host's own address.
        {"/b/12/c/345.html", "http://h.com"},
        {"/x/y/z/w/v.html", "http://h.com"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChapterAddressPrefix(list, c.chapter), c.prefix) << c.chapter;
    // A list address ending in '/' is its own folder, and the port stays in the host part.
    EXPECT_EQ(ChapterAddressPrefix("http://h.com/b/", "1.html"), "http://h.com/b/");
    EXPECT_EQ(ChapterAddressPrefix("https://h.com:8080/novel/42", "/novel/42/chapter/1"),
              "https://h.com:8080");
}

TEST(CountOccurrences, NonOverlappingAndCaseFolded) {
    // 'aaaa' holds 'aa' twice, not three times, and an empty needle counts as none.
    EXPECT_EQ(CountOccurrences("aaaa", "aa"), 2);
    EXPECT_EQ(CountOccurrences("A/b/C", "/"), 2);
    EXPECT_EQ(CountOccurrences("AbAB", "ab"), 2);
    EXPECT_EQ(CountOccurrences("", "a"), 0);
    EXPECT_EQ(CountOccurrences("a", ""), 0);
}

// A list of 50,000 chapters is well over the most a chapter page may have: it comes whole, sent as
// it is or gzipped. A list page beyond even the list's own cap is no list, never a shorter one.
TEST(FetchChapterList, LongListsComeWholeAndOneBeyondTheCapIsAFailure) {
    constexpr int kChapters = 50000;
    std::string page = Gbk("<html><h1>长夜</h1><p>作者：林一</p>\n");
    for (int number = 1; number <= kChapters; ++number) {
        const std::string n = std::to_string(number);
        page += "<dd><a href=\"" + n + ".html\">" + Gbk("第") + n + Gbk("章") + "</a></dd>\n";
    }
    // The page must exceed the general body cap kMaxBodyBytes, so it can pass only under the
    // list's own larger cap kMaxListBytes.
    ASSERT_GT(page.size(), kMaxBodyBytes);
    const std::string tail = "</html>";
    TestSite site;
    site.Serve("/plain/", Page(page + tail));
    // Gzipped, the decoded list must also come whole.
    site.Serve("/gzip/",
               Reply{200, testing::GzipBytes(page + tail), {{"Content-Encoding", "gzip"}}});
    for (const char* path : {"/plain/", "/gzip/"}) {
        SCOPED_TRACE(path);
        const ChapterListResult result = FetchChapterList(RequestFor(site.Address(path)));
        ASSERT_EQ(result.failure, ListFailure::kNone);
        ASSERT_EQ(result.rows.size(), static_cast<size_t>(kChapters));
        EXPECT_EQ(result.rows.back().address, std::to_string(kChapters) + ".html");
    }

    // Padding of kMaxListBytes puts the plain body over the list cap, while the gzipped body is
    // small when sent but decodes past the cap. Either gives kTooLarge with no rows, never a cut
    // list, and keeps the 200 status.
    site.Serve("/huge/", Page(page + std::string(kMaxListBytes, ' ') + tail));
    site.Serve(
        "/bomb/",
        Reply{200, testing::GzipWithFill(page, kMaxListBytes), {{"Content-Encoding", "gzip"}}});
    for (const char* path : {"/huge/", "/bomb/"}) {
        SCOPED_TRACE(path);
        const ChapterListResult result = FetchChapterList(RequestFor(site.Address(path)));
        EXPECT_EQ(result.failure, ListFailure::kTooLarge);
        EXPECT_FALSE(result.found());
        EXPECT_TRUE(result.rows.empty());
        EXPECT_EQ(result.httpStatus, 200);
    }
}

}  // namespace
}  // namespace lorvane

// Rules proposed for a book served on 127.0.0.1 in the markup of many kinds of novel sites, checked
// all the way: the proposal, the rule stored in the rule file, the chapter list a download fetches
// with it, and every chapter it saves, against what a careful hand-written rule cuts.
#include "core/propose/rule_proposal.h"

#include <gtest/gtest.h>

#include "core/book/book_files.h"
#include "core/download/book_run.h"
#include "core/download/chapter_text.h"
#include "core/files/file_io.h"
#include "core/pool/worker_pool.h"
#include "core/propose/proposal_texts.h"
#include "core/rules/rule_import.h"
#include "core/text/gbk_text.h"
#include "support/novel_sites.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

using testing::NovelSite;
using testing::Page;
using testing::Reply;
using testing::TemporaryWorkDir;
using testing::TestSite;

RuleProposal Propose(const std::string& listAddress) {
    ProposalRequest request;
    request.listAddress = listAddress;
    return ProposeRule(request);
}

// The proposal's rule and what it found, for a failed expectation's message.
std::string Described(const RuleProposal& proposal) {
    std::string text = GbkToUtf8(ProposalFailureTextEnglish(proposal.problem)) + "\n";
    for (const std::string& field : proposal.rule.fields) text += "  " + GbkToUtf8(field) + "\n";
    return text;
}

class ProposedRuleTest : public ::testing::TestWithParam<NovelSite> {
  protected:
    TemporaryWorkDir work_;
    TestSite site_;
};

TEST_P(ProposedRuleTest, DownloadsTheBookAsACarefulRuleDoes) {
    const testing::Novel novel = testing::SampleNovel();
    const std::vector<std::string> bodies = GetParam().serve(site_, novel);
    const std::string listAddress = site_.Address(GetParam().listPath);

    const RuleProposal proposal = Propose(listAddress);
    ASSERT_TRUE(proposal.Offered()) << Described(proposal);
    EXPECT_EQ(proposal.title, Gbk(novel.title));
    EXPECT_EQ(proposal.author, Gbk(novel.author));
    ASSERT_EQ(proposal.rows.size(), novel.chapters.size()) << Described(proposal);
    EXPECT_EQ(proposal.rule.Field(RuleField::kAddress), site_.Root() + "/");
    EXPECT_FALSE(proposal.rule.PageCapture());
    EXPECT_EQ(proposal.firstChapterText, ChapterFileText(Gbk(novel.chapters[0].title), bodies[0]));

    // Stored as any rule, it downloads the book the way a careful rule does.
    EnsureRuleFile();
    const ImportReport stored = ImportRules({proposal.rule}, {true});
    ASSERT_EQ(stored.status, ImportReport::kDone);
    WorkerPool pool;
    BookRunRequest request;
    request.listAddress = listAddress;
    const BookRunReport report = RunBook(pool, request);
    ASSERT_EQ(report.status, BookRunStatus::kMerged) << Described(proposal);
    EXPECT_EQ(report.rule.name, stored.rules[0].name);
    ASSERT_EQ(report.progress.rows, static_cast<int>(novel.chapters.size()));
    for (size_t k = 0; k < novel.chapters.size(); ++k) {
        EXPECT_EQ(ReadWholeFile(ChapterFileInFolder(report.bookFolder, static_cast<int>(k))),
                  ChapterFileText(Gbk(novel.chapters[k].title), bodies[k]))
            << "chapter " << k + 1 << "\n"
            << Described(proposal);
    }
}

INSTANTIATE_TEST_SUITE_P(SiteLayouts, ProposedRuleTest, ::testing::ValuesIn(testing::NovelSites()),
                         [](const auto& info) { return info.param.name; });

TEST_P(ProposedRuleTest, ReadsABookOfOneChapter) {
    if (GetParam().name == "SiteWideNumbers") {
        GTEST_SKIP() << "one chapter beside three of other books in a sidebar, all of one address "
                        "form, is the sidebar's list as much as the book's";
    }
    const testing::Novel novel = testing::SampleNovel(1);
    const std::vector<std::string> bodies = GetParam().serve(site_, novel);
    const RuleProposal proposal = Propose(site_.Address(GetParam().listPath));
    ASSERT_TRUE(proposal.Offered()) << Described(proposal);
    ASSERT_EQ(proposal.rows.size(), 1u);
    EXPECT_EQ(proposal.firstChapterText, ChapterFileText(Gbk(novel.chapters[0].title), bodies[0]));
}

// Pages that name the book only in their markup: the heading beside the author's label, else the
// most prominent heading; what named it before (og:meta, a heading the <title> repeats) still wins.
TEST(RuleProposal, FindsTheTitleInTheMarkupNearTheAuthor) {
    struct Case {
        const char* layout;
        std::string head;
        std::string top;  // the page's body before the chapter list
    } cases[] = {
        {"heading in a title block", "",
         "<div class=\"recent\"><h2>最近阅读</h2><a href=\"/b/9/\">旧梦</a></div>"
         "<div class=\"booktitle\"><h2>雪夜行舟</h2><em>作者：林深见鹿</em></div>"},
        {"element named as the book's, before the author's line", "",
         "<h3>热门推荐</h3><div id=\"bookname\">雪夜行舟</div><p>作者：林深见鹿</p>"},
        {"label inside the heading", "",
         "<div class=\"logo\"><h2>云来阁</h2></div><div><h1>雪夜行舟 <small>作者：林深见鹿</small>"
         "</h1></div>"},
        {"other labels are no names", "",
         "<div class=\"book-info\"><span>类型：仙侠</span><span>作者：林深见鹿</span></div>"
         "<h4>最近阅读</h4><h2>雪夜行舟</h2><h3>章节目录</h3>"},
        {"most prominent heading, no author's label", "",
         "<h4>最近阅读</h4><h2>雪夜行舟</h2><h3>章节目录</h3>"},
        {"og:meta first", "<meta property=\"og:novel:book_name\" content=\"雪夜行舟\">",
         "<div class=\"booktitle\"><h2>雪夜行舟 精校版</h2><em>作者：林深见鹿</em></div>"},
        {"a heading the <title> repeats first", "<title>雪夜行舟_云来阁</title>",
         "<div class=\"booktitle\"><h3>雪夜行舟</h3><h2>本周强推</h2><em>作者：林深见鹿</em>"
         "</div>"},
    };
    for (const Case& c : cases) {
        std::string page = "<html><head>" + c.head + "</head><body>" + c.top + "<ul>";
        for (int n = 1; n <= 4; ++n) {
            page += "<li><a href=\"" + std::to_string(n) + ".html\">第" + std::to_string(n) +
                    "章</a></li>";
        }
        const ListPageReading reading =
            ReadListPage("http://127.0.0.1/b/1/", Utf8ToGbk(page + "</ul></body></html>"));
        EXPECT_EQ(GbkToUtf8(reading.title), "雪夜行舟") << c.layout;
    }
}

// Pages that name the author without a label: a credit "某某 著", else an element whose class or id
// says author; a label still wins, and the book's own details come before the list's.
TEST(RuleProposal, FindsTheAuthorWithoutALabel) {
    struct Case {
        const char* layout;
        std::string top;    // the page's body before the chapter list
        std::string below;  // and after it
    } cases[] = {
        {"credit", "<h1>雪夜行舟</h1><div class=\"meta\">林深见鹿 著</div>", ""},
        {"credit with a wide blank and a tag around", "<h1>雪夜行舟</h1><p><b>林深见鹿　著</b></p>",
         ""},
        {"the book's credit before another book's", "<h1>雪夜行舟</h1><p>林深见鹿 著</p>",
         "<ul><li>旧梦 <span>白石 著</span></li></ul>"},
        {"author's element", "<h1>雪夜行舟</h1><span class=\"book-author\">林深见鹿</span>", ""},
        {"author's element by its id",
         "<h1>雪夜行舟</h1><a id=\"writer\" href=\"/a/1\">林深见鹿</a>", ""},
        {"a label first", "<h1>雪夜行舟</h1><p>作者：林深见鹿</p><p class=\"author\">编辑推荐</p>",
         "<p>白石 著</p>"},
    };
    for (const Case& c : cases) {
        std::string page = "<html><head><title>雪夜行舟</title></head><body>" + c.top + "<ul>";
        for (int n = 1; n <= 4; ++n) {
            page += "<li><a href=\"" + std::to_string(n) + ".html\">第" + std::to_string(n) +
                    "章</a></li>";
        }
        const ListPageReading reading = ReadListPage(
            "http://127.0.0.1/b/1/", Utf8ToGbk(page + "</ul>" + c.below + "</body></html>"));
        EXPECT_EQ(GbkToUtf8(reading.author), "林深见鹿") << c.layout;
    }
}

// What a proposal that fails says, and that it stops at the first failure.
TEST(RuleProposal, SaysWhyNoRuleWasProposed) {
    TemporaryWorkDir work;
    TestSite site;
    const testing::Novel novel = testing::SampleNovel();
    testing::ServeScriptWrittenBook(site, novel);
    site.Serve("/plain/", Page(Gbk("<html><h1>出错了</h1><p>找不到这本书。</p>"
                                   "<a href=\"/\">返回首页</a></html>")));
    site.Serve("/gone/", Reply{404, "<html><h1>404 Not Found</h1></html>"});
    testing::NovelSites()[0].serve(site, novel);
    site.Serve("/book/1024/5000.html", Reply{503, "busy"});

    struct Case {
        std::string path;
        ProposalFailure failure;
    } cases[] = {
        {testing::kScriptWrittenListPath, ProposalFailure::kScriptWrittenText},
        {"/plain/", ProposalFailure::kNoChapterLinks},
        {"/gone/", ProposalFailure::kListErrorStatus},
        {"/book/1024/", ProposalFailure::kChapterUnreachable},
    };
    for (const Case& c : cases) {
        const RuleProposal proposal = Propose(site.Address(c.path));
        EXPECT_EQ(proposal.problem.failure, c.failure) << c.path << ": " << Described(proposal);
        EXPECT_FALSE(ProposalFailureText(proposal.problem).empty());
    }
    // A page whose text a script writes in: the browser path, its list read all the same.
    const RuleProposal scripted = Propose(site.Address(testing::kScriptWrittenListPath));
    EXPECT_TRUE(scripted.rule.PageCapture());
    EXPECT_FALSE(scripted.rule.Field(RuleField::kListPattern).empty());
    // The busy chapter was asked for once: nothing is fetched past a failure.
    EXPECT_EQ(site.Hits("/book/1024/5000.html"), 1);
    EXPECT_EQ(site.Hits("/book/1024/5012.html"), 0);
}

}  // namespace
}  // namespace lorvane

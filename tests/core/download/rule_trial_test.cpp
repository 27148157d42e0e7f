/*
 * Tests TryRule, which runs a rule's title, author and chapter-list patterns against a list page
 * and previews the chosen row's chapter text. Each test starts from the same Input(), changes a
 * field or two and calls TryRule again. A preview takes two calls: the first yields
 * previewAddress, and the second is given the page fetched for that address. The preview is
 * checked against ChapterFileText, so the trial and a real download save the same text.
 */
#include "core/download/rule_trial.h"

#include <gtest/gtest.h>

#include "core/download/chapter_text.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// Three rows, so that the row tests can pick the middle one, run past the end, and check the last.
const std::string kListPage =
    Gbk("<h1>天下第一</h1><p>作者：张 三</p>\r\n"
        "<dd><a href=\"1.html\">第一章</a></dd><dd><a href=\"2.html\">第二章</a></dd>"
        "<dd><a href=\"3.html\">第三章</a></dd>");

RuleTrialInput Input() {
    RuleTrialInput input;
    input.list.address = "http://site.test/book/index.html";
    input.list.titlePattern = "<h1>(.*?)</h1>";
    input.list.authorPattern = Gbk("<p>作者：(.*?)</p>");
    input.list.listPattern = "<dd><a href=\"(.*?)\">(.*?)</a></dd>";
    input.listPage = kListPage;
    input.leftMarker = "<div>";
    input.rightMarker = "</div>";
    return input;
}

// Each pattern is reported on its own: one that fails or matches nothing leaves the other fields
// empty but does not stop the rest.
TEST(TryRule, FindsWhatAFetchFindsAndRunsEveryPatternWhateverTheOthersFind) {
    RuleTrialInput input = Input();
    RuleTrial trial = TryRule(input);
    EXPECT_EQ(trial.title, Gbk("天下第一"));
    EXPECT_EQ(trial.author, Gbk("张三"));
    ASSERT_EQ(trial.chapters.rows.size(), 3u);
    EXPECT_EQ(trial.chapters.rows[2].title, Gbk("第三章"));
    // The prefix is the list address cut after its last slash; the preview joins it to a row's
    // href.
    EXPECT_EQ(trial.chapters.addressPrefix, "http://site.test/book/");
    EXPECT_EQ(trial.listSearch.matches, 3);
    EXPECT_EQ(trial.listSearch.groups, 2);
    EXPECT_EQ(trial.titleSearch.error, "");

    // A refused title pattern is named; the rows are still found.
    input.list.titlePattern = "<h1>(.*?</h1>";
    // Compiles but matches nothing: matches is 0 and there is no error, unlike the refused title
    // pattern.
    input.list.authorPattern = "<p>nothing(.*)</p>";
    trial = TryRule(input);
    EXPECT_EQ(trial.title, "");
    EXPECT_EQ(trial.titleSearch.error, Gbk("缺少右括号 )"));
    EXPECT_EQ(trial.titleSearch.errorPosition, 14);
    EXPECT_EQ(trial.author, "");
    EXPECT_EQ(trial.authorSearch.matches, 0);
    EXPECT_EQ(trial.authorSearch.error, "");
    EXPECT_EQ(trial.chapters.rows.size(), 3u);

    // A pattern that runs into the matcher's limits says so.
    input.list.listPattern = "(a+)+$|<dd>";
    // The nested (a+)+$ on 5000 letters ending in '!' backtracks past the matcher's limit, so no
    // rows are kept.
    input.listPage = kListPage + std::string(5000, 'a') + "!";
    trial = TryRule(input);
    EXPECT_EQ(trial.listSearch.error, Gbk("匹配时回溯太多，超过了限制"));
    EXPECT_TRUE(trial.chapters.rows.empty());
}

TEST(TryRule, PreviewsThePickedRowOnceItsPageIsKept) {
    RuleTrialInput input = Input();
    input.previewRow = 1;
    RuleTrial trial = TryRule(input);
    EXPECT_EQ(trial.previewAddress, "http://site.test/book/2.html");
    EXPECT_FALSE(trial.previewReady);

    // TryRule shows the preview only when chapterAddress equals previewAddress.
    input.chapterAddress = trial.previewAddress;
    input.chapterPage = Gbk("<html><div>&nbsp;&nbsp;正文<br/>第二行</div></html>");
    trial = TryRule(input);
    ASSERT_TRUE(trial.previewReady);
    EXPECT_EQ(trial.previewText,
              ChapterFileText(Gbk("第二章"), Gbk("&nbsp;&nbsp;正文<br/>第二行")));
    // The &nbsp; entities become spaces, <br/> becomes \r\n, and the title line comes first.
    EXPECT_EQ(trial.previewText, Gbk("第二章\r\n  正文\r\n第二行"));
    EXPECT_TRUE(trial.bodyFound);
    EXPECT_EQ(trial.previewFailure.reason, FailureReason::kNone);

    // Markers with nothing between them: the download saves the title alone.
    input.leftMarker = "<html>";
    input.rightMarker = "<div>";
    trial = TryRule(input);
    EXPECT_EQ(trial.previewFailure.reason, FailureReason::kNone);
    EXPECT_EQ(trial.previewText, Gbk("第二章\r\n"));
    EXPECT_FALSE(trial.bodyFound);
}

TEST(TryRule, RefusesThePagesTheDownloadRefuses) {
    RuleTrialInput input = Input();
    input.chapterAddress = "http://site.test/book/1.html";
    input.blockPhrases = {Gbk("访问过于频繁")};
    struct Case {
        std::string page;
        std::string left;
        FailureReason reason;
    };
    const Case cases[] = {
        {Gbk("<div>正文</div>"), "<div id=\"gone\">", FailureReason::kNoMarkers},
        {Gbk("<div>访问过于频繁，请稍后</div>"), "<div>", FailureReason::kBlockPage},
        {"", "<div>", FailureReason::kEmptyPage},
    };
    // Every case still counts as previewReady, but each one ends in its own failure reason and
    // empty text.
    for (const Case& c : cases) {
        input.chapterPage = c.page;
        input.leftMarker = c.left;
        const RuleTrial trial = TryRule(input);
        ASSERT_TRUE(trial.previewReady);
        EXPECT_EQ(trial.previewFailure.reason, c.reason) << c.left;
        EXPECT_EQ(trial.previewText, "");
    }
}

TEST(TryRule, PreviewFollowsTheRowPicked) {
    RuleTrialInput input = Input();
    // A row beyond the list previews the last one; no rows, no preview.
    input.previewRow = 99;
    EXPECT_EQ(TryRule(input).previewAddress, "http://site.test/book/3.html");
    // This pattern has no groups, so it finds no rows.
    input.list.listPattern = "<dd>";
    EXPECT_EQ(TryRule(input).previewAddress, "");
}

}  // namespace
}  // namespace lorvane

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>

#include "core/chapters/chapter_list_fetch.h"
#include "core/text/gbk_text.h"
#include "support/gzip_bytes.h"
#include "support/test_site.h"
#include "ui/chapter_list_model.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::BoxScript;
using testing::Page;
using testing::Reply;
using testing::TestSite;
using testing::WindowTest;

class ChapterFetchTest : public WindowTest {
  protected:
    void SetUp() override {
        open();
        // Back to the real time-outs: the notices are answered by the script.
        LimitNoticeTimeouts(0);
    }
    void usePatterns(const QString& title, const QString& author, const QString& list) {
        rules().fieldBox(RuleField::kTitlePattern)->setText(title);
        rules().fieldBox(RuleField::kAuthorPattern)->setText(author);
        rules().fieldBox(RuleField::kListPattern)->setText(list);
    }
    // Clicks the fetch button and answers the closing notice; returns that notice.
    testing::SeenBox fetch(const QString& address) {
        controls().addressBox->setText(address);
        QSignalSpy ended(&mainWindow(), &MainWindow::chapterListFetchEnded);
        BoxScript script;
        script.press(QMessageBox::Ok, [this] {
            // Until the notice has gone the fetch holds the download and the rule window; a new
            // fetch may always be asked for.
            EXPECT_TRUE(controls().fetchButton->isEnabled());
            EXPECT_FALSE(controls().downloadButton->isEnabled());
            EXPECT_FALSE(rules().isEnabled());
        });
        click(controls().fetchButton);
        EXPECT_EQ(status(), "正在获取小说章节名，请稍等...");
        EXPECT_TRUE(controls().fetchButton->isEnabled());
        EXPECT_FALSE(controls().downloadButton->isEnabled());
        EXPECT_FALSE(controls().pauseButton->isEnabled());
        EXPECT_FALSE(controls().stopButton->isEnabled());
        EXPECT_FALSE(rules().isEnabled());
        EXPECT_EQ(mainWindow().chapterModel()->rowCount(), 0);
        EXPECT_TRUE(controls().titleLabel->text().isEmpty());
        EXPECT_TRUE(controls().prefixBox->text().isEmpty());
        EXPECT_TRUE(ended.wait(10000));
        EXPECT_EQ(script.seen().size(), 1u);
        // Idle again.
        EXPECT_TRUE(controls().fetchButton->isEnabled());
        EXPECT_TRUE(controls().downloadButton->isEnabled());
        EXPECT_FALSE(controls().pauseButton->isEnabled());
        EXPECT_FALSE(controls().stopButton->isEnabled());
        EXPECT_TRUE(rules().isEnabled());
        return script.seen().empty() ? testing::SeenBox{} : script.seen()[0];
    }
    ChapterRow rowAt(int position) { return mainWindow().chapterModel()->table().Row(position); }
    QString address(const std::string& path) const {
        return QString::fromStdString(site_.Address(path));
    }

    TestSite site_;
};

TEST_F(ChapterFetchTest, GbkPageWithTwoGroupsGivesTitleAuthorRowsAndPrefix) {
    site_.Serve("/book/12/index.html",
                Page(Gbk("<html><h1>  天下 第一　</h1><p>作者：张 三　丰</p>\r\n"
                         "<dd><a href=\"345.html\">第一章 开端</a></dd>\r\n"
                         "<dd><a href=\"346.html\">第二章 风起</a></dd>\r\n"
                         "<dd><a href=\"347.html\"></a></dd></html>"),
                     "text/html; charset=gbk"));
    usePatterns("<h1>(.*?)</h1>", "<p>作者：(.*?)</p>", "<dd><a href=\"(.*?)\">(.*?)</a></dd>");
    const testing::SeenBox notice = fetch(address("/book/12/index.html"));
    EXPECT_EQ(notice.title, "提示");
    EXPECT_EQ(notice.text, "小说章节名获取完毕\n(3秒后自动关闭)");
    EXPECT_EQ(notice.icon, QMessageBox::Information);
    EXPECT_FALSE(notice.modal);  // the list commands stay usable while it is up

    EXPECT_EQ(controls().titleLabel->text(), "天下 第一");
    EXPECT_EQ(controls().authorLabel->text(), "张三丰");
    EXPECT_EQ(mainWindow().bookTitle(), Gbk("天下 第一"));
    ASSERT_EQ(mainWindow().chapterModel()->rowCount(), 3);
    const char* titles[] = {"第一章 开端", "第二章 风起", ""};
    for (int position = 0; position < 3; ++position) {
        const ChapterRow row = rowAt(position);
        EXPECT_EQ(row.number, std::to_string(position + 1));
        EXPECT_EQ(row.title, Gbk(titles[position]));
        EXPECT_EQ(row.address, std::to_string(345 + position) + ".html");
        EXPECT_EQ(row.status, RowStatus::kWaiting);
        EXPECT_TRUE(row.checked);
    }
    EXPECT_EQ(controls().prefixBox->text(), address("/book/12/"));
    EXPECT_EQ(controls().lastRowBox->text(), "3");
    EXPECT_EQ(status(), "小说章节名获取成功，请点击下载章节内容！");
}

TEST_F(ChapterFetchTest, Utf8PageWithFourGroupsGivesTwoRowsPerMatch) {
    std::string page = "<html><meta charset=\"utf-8\"><h1>书名</h1>";
    for (int item = 0; item < 3; ++item) {
        const std::string a = std::to_string(2 * item + 1), b = std::to_string(2 * item + 2);
        page += "<li><a href=\"/b/" + a + ".html\">章" + a + "</a><a href=\"/b/" + b +
                ".html\">章" + b + "</a></li>\n";
    }
    site_.Serve("/b/index.html", Page(page + "</html>", "text/html; charset=utf-8"));
    usePatterns("<h1>(.*?)</h1>", "author=(.*?)\"",
                "<li><a href=\"(.*?)\">(.*?)</a><a href=\"(.*?)\">(.*?)</a></li>");
    const testing::SeenBox notice = fetch(address("/b/index.html"));
    EXPECT_EQ(notice.icon, QMessageBox::Information);
    EXPECT_EQ(controls().titleLabel->text(), "书名");
    EXPECT_EQ(controls().authorLabel->text(), "");
    ASSERT_EQ(mainWindow().chapterModel()->rowCount(), 6);
    for (int position = 0; position < 6; ++position) {
        const ChapterRow row = rowAt(position);
        EXPECT_EQ(row.number, std::to_string(position + 1));
        EXPECT_EQ(row.title, Gbk("章" + std::to_string(position + 1)));
        EXPECT_EQ(row.address, "/b/" + std::to_string(position + 1) + ".html");
    }
    // A rooted chapter address: scheme and host, without the slash behind them.
    EXPECT_EQ(controls().prefixBox->text(), address(""));
    EXPECT_EQ(controls().lastRowBox->text(), "6");
}

// A page without a title, an error page (whose own heading must not pass for the book's title) and
// a page on which the rule finds no chapter are all failures, each saying what went wrong.
TEST_F(ChapterFetchTest, PageThatGivesNoListFailsAndLeavesTheListEmpty) {
    site_.Serve("/none.html", Page("<dd><a href=\"1.html\">one</a></dd>"));
    site_.Serve("/empty.html", Page("<h1>A</h1><p>no chapters</p>"));
    site_.Serve("/huge.html", Reply{200,
                                    testing::GzipWithFill("<h1>A</h1>", kMaxListBytes),
                                    {{"Content-Encoding", "gzip"}}});
    usePatterns("<h1>(.*?)</h1>", "(.*)", "<dd><a href=\"(.*?)\">(.*?)</a></dd>");
    const struct {
        const char* path;
        QString status;
    } cases[] = {
        {"/none.html", "章节获取失败，请重试！"},
        {"/missing.html", "章节目录页打不开（网站回答404），请检查网址！"},
        {"/empty.html", "在章节目录页上没有找到章节，请检查网址或规则的章节列表正则表达式！"},
        {"/huge.html", "章节目录页超过32MB，无法完整读取，没有取用其中的章节！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const testing::SeenBox notice = fetch(address(c.path));
        EXPECT_EQ(notice.title, "提示");
        EXPECT_EQ(notice.text, "章节获取失败\n(3秒后自动关闭)");
        EXPECT_EQ(notice.icon, QMessageBox::Critical);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(controls().titleLabel->text(), "");
        EXPECT_EQ(mainWindow().chapterModel()->rowCount(), 0);
        EXPECT_EQ(controls().authorLabel->text(), "");
        EXPECT_EQ(controls().lastRowBox->text(), "9999");
        EXPECT_EQ(controls().prefixBox->text(), "");
    }
    // A page that gives no answer says why.
    fetch("http://127.0.0.1:1/");
    EXPECT_EQ(status(), "章节获取失败（网站拒绝了连接），请重试！");
}

TEST_F(ChapterFetchTest, PatternTooExpensiveForThePageIsNamedInTheStatusLine) {
    // Nested repetition that fails at the end: the engine would backtrack for ages.
    site_.Serve("/slow.html", Page("<h1>" + std::string(40, 'a') + "</h1>b"));
    usePatterns("<h1>((a+)+)b", "", "");
    const testing::SeenBox notice = fetch(address("/slow.html"));
    EXPECT_EQ(notice.icon, QMessageBox::Critical);
    EXPECT_TRUE(status().contains("过于复杂")) << status().toStdString();
    EXPECT_EQ(mainWindow().chapterModel()->rowCount(), 0);
}

TEST_F(ChapterFetchTest, ANewFetchClearsTheOldListFirst) {
    site_.Serve("/a.html", Page("<h1>A</h1><dd><a href=\"1.html\">1</a></dd>"));
    usePatterns("<h1>(.*?)</h1>", "", "<dd><a href=\"(.*?)\">(.*?)</a></dd>");
    fetch(address("/a.html"));
    ASSERT_EQ(mainWindow().chapterModel()->rowCount(), 1);
    // fetch() checks that the list, the title and the prefix are empty once the click returns.
    fetch(address("/a.html"));
    EXPECT_EQ(mainWindow().chapterModel()->rowCount(), 1);
}

// A list page that never comes holds nothing: a new fetch, or another address, abandons it.
TEST_F(ChapterFetchTest, ANewFetchOrAnotherAddressAbandonsAFetchThatHangs) {
    site_.Serve("/slow/", Page("<h1>Slow</h1><dd><a href=\"1.html\">1</a></dd>"));
    site_.Serve("/a/", Page("<h1>A</h1><dd><a href=\"1.html\">1</a></dd>"));
    site_.Hold("/slow/");
    usePatterns("<h1>(.*?)</h1>", "", "<dd><a href=\"(.*?)\">(.*?)</a></dd>");

    controls().addressBox->setText(address("/slow/"));
    click(controls().fetchButton);
    ASSERT_TRUE(site_.WaitForHits("/slow/", 1));
    EXPECT_TRUE(mainWindow().fetching());
    const testing::SeenBox notice = fetch(address("/a/"));
    EXPECT_EQ(notice.icon, QMessageBox::Information);
    EXPECT_EQ(controls().titleLabel->text(), "A");
    // The abandoned fetch's page goes out, and its transfer ends at both ends: the page, were it
    // still wanted, would now be on its way to the window.
    site_.ReleaseAll();
    ASSERT_TRUE(testing::WaitFor([this] { return site_.Ended("/slow/") == 1; }));
    EXPECT_EQ(controls().titleLabel->text(), "A");

    site_.Hold("/slow/");
    controls().addressBox->setText(address("/slow/"));
    click(controls().fetchButton);
    ASSERT_TRUE(site_.WaitForHits("/slow/", 2));
    controls().addressBox->setText(address("/a/"));
    EXPECT_FALSE(mainWindow().fetching());
    EXPECT_TRUE(controls().fetchButton->isEnabled());
    EXPECT_TRUE(rules().isEnabled());
    EXPECT_EQ(mainWindow().chapterModel()->rowCount(), 0);
}

}  // namespace
}  // namespace lorvane

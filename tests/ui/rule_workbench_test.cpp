// The rule workbench as a rule writer uses it: typing in the rule window's boxes against a book
// site on 127.0.0.1, with what the workbench shows compared with what a fetch and a download do.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "core/book/book_files.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/chapter_pages.h"
#include "support/test_site.h"
#include "ui/chapter_list_model.h"
#include "ui/download_controller.h"
#include "ui/rule_workbench.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::BoxScript;
using testing::Page;
using testing::WindowTest;

const QString kListPattern = QStringLiteral("<dd><a href=\"(.*?)\">(.*?)</a></dd>");

std::string ChapterPage(int number) {
    return Gbk("<html><div id=\"content\">&nbsp;&nbsp;第" + std::to_string(number) +
               "章的正文<br/>第二行</div><p id=\"end\">完</p></html>");
}

class RuleWorkbenchTest : public WindowTest {
  protected:
    void SetUp() override {
        open();
        LimitNoticeTimeouts(2000);
        for (int number = 1; number <= 3; ++number) {
            site_.Serve("/book/" + std::to_string(number) + ".html", Page(ChapterPage(number)));
        }
        site_.Serve("/book/index.html", Page(testing::ChapterListPage(Gbk("天下第一"), Gbk("张三"),
                                                                      testing::Ids(1, 3))));
        controls().addressBox->setText(QString::fromStdString(site_.Address("/book/index.html")));
        box(RuleField::kTitlePattern, "<h1>(.*?)</h1>");
        box(RuleField::kAuthorPattern, QStringLiteral("<p>作者：(.*?)</p>"));
        box(RuleField::kListPattern, kListPattern);
        box(RuleField::kContentLeft, "<div id=\"content\">");
        box(RuleField::kContentRight, "</div>");
    }

    void box(RuleField field, const QString& text) { rules().fieldBox(field)->setText(text); }
    // Types into a box of the rule window as the user does, replacing what it holds.
    void retype(RuleField field, const QString& text) {
        QLineEdit* box = rules().fieldBox(field);
        box->selectAll();
        testing::TypeText(box, text);
    }

    RuleWorkbench& openWorkbench() {
        click(rules().findChild<QPushButton*>(QStringLiteral("按钮_规则工作台")));
        EXPECT_NE(mainWindow().ruleWorkbench(), nullptr);
        EXPECT_TRUE(mainWindow().ruleWorkbench()->isVisible());
        settle();
        return *mainWindow().ruleWorkbench();
    }
    // Waits until the workbench has tried the rule as it stands.
    void settle() {
        ASSERT_TRUE(
            testing::WaitFor([this] { return mainWindow().ruleWorkbench()->idle(); }, 10000));
    }
    QString shown(const char* name) {
        return mainWindow().ruleWorkbench()->findChild<QLabel*>(QString::fromUtf8(name))->text();
    }

    testing::TestSite site_;
};

TEST_F(RuleWorkbenchTest, ABrokenPatternIsNamedAndFixingItShowsTheRows) {
    openWorkbench();
    EXPECT_EQ(shown("标签_书名结果"), "书名：天下第一");
    EXPECT_EQ(shown("标签_作者结果"), "作者：张三");
    EXPECT_EQ(shown("标签_章节结果"), "章节：共3行");
    const QString root = QString::fromStdString(site_.Root());
    EXPECT_EQ(shown("标签_首行"), "首行：第1章　" + root + "/book/1.html");
    EXPECT_EQ(shown("标签_末行"), "末行：第3章　" + root + "/book/3.html");

    retype(RuleField::kListPattern, QStringLiteral("<dd><a href=\"(.*?)\">(.*?</a></dd>"));
    settle();
    EXPECT_EQ(shown("标签_章节结果"), "章节：正则表达式有误（第34个字符）：缺少右括号 )");
    EXPECT_EQ(shown("标签_首行"), "首行：");
    EXPECT_EQ(shown("标签_书名结果"), "书名：天下第一");  // the other patterns still run

    retype(RuleField::kListPattern, kListPattern);
    settle();
    EXPECT_EQ(shown("标签_章节结果"), "章节：共3行");

    // A title pattern that finds nothing is named as the reason a fetch would fail.
    retype(RuleField::kTitlePattern, QStringLiteral("<h2>(.*?)</h2>"));
    settle();
    EXPECT_EQ(shown("标签_书名结果"), "书名：小说名正则表达式没有找到书名，获取章节将失败");
    EXPECT_EQ(shown("标签_章节结果"), "章节：共3行");

    // The page was fetched once, and the rule window saved the typing as it always does.
    EXPECT_EQ(site_.Hits("/book/index.html"), 1);
    EXPECT_EQ(ReadRule(rules().selectedPosition() + 1).Field(RuleField::kTitlePattern),
              "<h2>(.*?)</h2>");
}

TEST_F(RuleWorkbenchTest, ThePreviewFollowsTheMarkersAndIsWhatTheDownloadSaves) {
    RuleWorkbench& workbench = openWorkbench();
    EXPECT_EQ(workbench.previewText(), Gbk("第1章\r\n  第1章的正文\r\n第二行"));
    EXPECT_EQ(workbench.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_预览"))->toPlainText(),
              QStringLiteral("第1章\n  第1章的正文\n第二行"));

    retype(RuleField::kContentRight, QStringLiteral("<br/>"));
    settle();
    EXPECT_EQ(workbench.previewText(), Gbk("第1章\r\n  第1章的正文"));
    // A marker missing from the page: the download refuses the page, and so does the preview.
    retype(RuleField::kContentRight, QStringLiteral("<nowhere>"));
    settle();
    EXPECT_EQ(workbench.previewText(), "");
    EXPECT_TRUE(shown("标签_预览")
                    .endsWith("（下载时不会保存此页：网页上没有规则的章节内容标记，不是章节页面（或"
                              "规则的标记已不对））"))
        << shown("标签_预览").toStdString();
    // Both markers there with nothing between: the title alone is saved.
    retype(RuleField::kContentRight, QStringLiteral("<div id=\"content\">"));
    retype(RuleField::kContentLeft, QStringLiteral("<html>"));
    settle();
    EXPECT_EQ(workbench.previewText(), Gbk("第1章\r\n"));
    EXPECT_TRUE(shown("标签_预览").endsWith("（左右标记之间没有内容，下载将只保存章节名）"))
        << shown("标签_预览").toStdString();
    retype(RuleField::kContentLeft, QStringLiteral("<div id=\"content\">"));
    retype(RuleField::kContentRight, QStringLiteral("<p id=\"end\">"));
    settle();

    // Row 2, and its download through the window.
    workbench.findChild<QSpinBox*>(QStringLiteral("数值框_预览行"))->setValue(2);
    settle();
    const std::string preview = workbench.previewText();
    EXPECT_EQ(preview, Gbk("第2章\r\n  第2章的正文\r\n第二行</div>"));
    EXPECT_EQ(site_.Hits("/book/2.html"), 1);

    BoxScript notices;
    notices.press(QMessageBox::Ok).press(QMessageBox::Ok);
    QSignalSpy fetched(&mainWindow(), &MainWindow::chapterListFetchEnded);
    click(controls().fetchButton);
    ASSERT_TRUE(fetched.wait(10000));
    mainWindow().chapterModel()->table().Edit([](std::vector<ChapterRow>& rows) {
        for (size_t index = 0; index < rows.size(); ++index) rows[index].checked = index == 1;
    });
    click(controls().downloadButton);
    ASSERT_TRUE(
        testing::WaitFor([this] { return !mainWindow().downloadController()->running(); }, 10000));
    EXPECT_EQ(ReadWholeFile(ChapterFilePath(mainWindow().bookTitle(), 1)).value_or("<missing>"),
              preview);
}

TEST_F(RuleWorkbenchTest, ASavedPageStandsInForTheFetchedOneUntilTheNextReload) {
    RuleWorkbench& workbench = openWorkbench();
    ASSERT_TRUE(WriteFileAtomically(
        "saved.html", "<h1>Saved</h1>\n<dd><a href=\"/x/9.html\">" + Gbk("第九章") +
                          "</a></dd>\n<dd><a href=\"/x/10.html\">" + Gbk("第十章") + "</a></dd>"));
    ASSERT_TRUE(workbench.openPageFile(QStringLiteral("saved.html")));
    settle();
    EXPECT_EQ(shown("标签_书名结果"), "书名：Saved");
    EXPECT_EQ(shown("标签_章节结果"), "章节：共2行");
    // Its addresses still take the prefix of the address in the main window.
    EXPECT_EQ(
        shown("标签_末行"),
        QStringLiteral("末行：第十章　%1/x/10.html").arg(QString::fromStdString(site_.Root())));
    EXPECT_FALSE(workbench.openPageFile(QStringLiteral("missing.html")));

    click(workbench.findChild<QPushButton*>(QStringLiteral("按钮_重新获取")));
    settle();
    EXPECT_EQ(shown("标签_章节结果"), "章节：共3行");
    EXPECT_EQ(site_.Hits("/book/index.html"), 2);
    EXPECT_TRUE(shown("标签_页面").contains("网站回答200")) << shown("标签_页面").toStdString();
}

}  // namespace
}  // namespace lorvane

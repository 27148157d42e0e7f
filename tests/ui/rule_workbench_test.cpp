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
        Open();
        LimitNoticeTimeouts(2000);
        std::string list = Gbk("<h1>天下第一</h1><p>作者：张三</p>\r\n");
        for (int number = 1; number <= 3; ++number) {
            list += "<dd><a href=\"" + std::to_string(number) + ".html\">" +
                    Gbk("第" + std::to_string(number) + "章") + "</a></dd>\r\n";
            site_.Serve("/book/" + std::to_string(number) + ".html", Page(ChapterPage(number)));
        }
        site_.Serve("/book/index.html", Page(list));
        Controls().addressBox->setText(QString::fromStdString(site_.Address("/book/index.html")));
        Box(RuleField::kTitlePattern, "<h1>(.*?)</h1>");
        Box(RuleField::kAuthorPattern, QStringLiteral("<p>作者：(.*?)</p>"));
        Box(RuleField::kListPattern, kListPattern);
        Box(RuleField::kContentLeft, "<div id=\"content\">");
        Box(RuleField::kContentRight, "</div>");
    }

    void Box(RuleField field, const QString& text) { Rules().fieldBox(field)->setText(text); }
    // Types into a box of the rule window as the user does, replacing what it holds.
    void Retype(RuleField field, const QString& text) {
        QLineEdit* box = Rules().fieldBox(field);
        box->selectAll();
        testing::TypeText(box, text);
    }

    RuleWorkbench& OpenWorkbench() {
        Click(Rules().findChild<QPushButton*>(QStringLiteral("按钮_规则工作台")));
        EXPECT_NE(Main().ruleWorkbench(), nullptr);
        EXPECT_TRUE(Main().ruleWorkbench()->isVisible());
        Settle();
        return *Main().ruleWorkbench();
    }
    // Waits until the workbench has tried the rule as it stands.
    void Settle() {
        ASSERT_TRUE(testing::WaitFor([this] { return Main().ruleWorkbench()->idle(); }, 10000));
    }
    QString Shown(const char* name) {
        return Main().ruleWorkbench()->findChild<QLabel*>(QString::fromUtf8(name))->text();
    }

    testing::TestSite site_;
};

TEST_F(RuleWorkbenchTest, ABrokenPatternIsNamedAndFixingItShowsTheRows) {
    OpenWorkbench();
    EXPECT_EQ(Shown("标签_书名结果"), "书名：天下第一");
    EXPECT_EQ(Shown("标签_作者结果"), "作者：张三");
    EXPECT_EQ(Shown("标签_章节结果"), "章节：共3行");
    const QString root = QString::fromStdString(site_.Root());
    EXPECT_EQ(Shown("标签_首行"), "首行：第1章　" + root + "/book/1.html");
    EXPECT_EQ(Shown("标签_末行"), "末行：第3章　" + root + "/book/3.html");

    Retype(RuleField::kListPattern, QStringLiteral("<dd><a href=\"(.*?)\">(.*?</a></dd>"));
    Settle();
    EXPECT_EQ(Shown("标签_章节结果"), "章节：正则表达式有误（第34个字符）：缺少右括号 )");
    EXPECT_EQ(Shown("标签_首行"), "首行：");
    EXPECT_EQ(Shown("标签_书名结果"), "书名：天下第一");  // the other patterns still run

    Retype(RuleField::kListPattern, kListPattern);
    Settle();
    EXPECT_EQ(Shown("标签_章节结果"), "章节：共3行");

    // A title pattern that finds nothing is named as the reason a fetch would fail.
    Retype(RuleField::kTitlePattern, QStringLiteral("<h2>(.*?)</h2>"));
    Settle();
    EXPECT_EQ(Shown("标签_书名结果"), "书名：小说名正则表达式没有找到书名，获取章节将失败");
    EXPECT_EQ(Shown("标签_章节结果"), "章节：共3行");

    // The page was fetched once, and the rule window saved the typing as it always does.
    EXPECT_EQ(site_.Hits("/book/index.html"), 1);
    EXPECT_EQ(ReadRule(Rules().selectedPosition() + 1).Field(RuleField::kTitlePattern),
              "<h2>(.*?)</h2>");
}

TEST_F(RuleWorkbenchTest, ThePreviewFollowsTheMarkersAndIsWhatTheDownloadSaves) {
    RuleWorkbench& workbench = OpenWorkbench();
    EXPECT_EQ(workbench.previewText(), Gbk("第1章\r\n  第1章的正文\r\n第二行"));
    EXPECT_EQ(workbench.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_预览"))->toPlainText(),
              QStringLiteral("第1章\n  第1章的正文\n第二行"));

    Retype(RuleField::kContentRight, QStringLiteral("<br/>"));
    Settle();
    EXPECT_EQ(workbench.previewText(), Gbk("第1章\r\n  第1章的正文"));
    // A marker missing from the page: the download refuses the page, and so does the preview.
    Retype(RuleField::kContentRight, QStringLiteral("<nowhere>"));
    Settle();
    EXPECT_EQ(workbench.previewText(), "");
    EXPECT_TRUE(Shown("标签_预览")
                    .endsWith("（下载时不会保存此页：网页上没有规则的章节内容标记，不是章节页面（或"
                              "规则的标记已不对））"))
        << Shown("标签_预览").toStdString();
    // Both markers there with nothing between: the title alone is saved.
    Retype(RuleField::kContentRight, QStringLiteral("<div id=\"content\">"));
    Retype(RuleField::kContentLeft, QStringLiteral("<html>"));
    Settle();
    EXPECT_EQ(workbench.previewText(), Gbk("第1章\r\n"));
    EXPECT_TRUE(Shown("标签_预览").endsWith("（左右标记之间没有内容，下载将只保存章节名）"))
        << Shown("标签_预览").toStdString();
    Retype(RuleField::kContentLeft, QStringLiteral("<div id=\"content\">"));
    Retype(RuleField::kContentRight, QStringLiteral("<p id=\"end\">"));
    Settle();

    // Row 2, and its download through the window.
    workbench.findChild<QSpinBox*>(QStringLiteral("数值框_预览行"))->setValue(2);
    Settle();
    const std::string preview = workbench.previewText();
    EXPECT_EQ(preview, Gbk("第2章\r\n  第2章的正文\r\n第二行</div>"));
    EXPECT_EQ(site_.Hits("/book/2.html"), 1);

    BoxScript notices;
    notices.Press(QMessageBox::Ok).Press(QMessageBox::Ok);
    QSignalSpy fetched(&Main(), &MainWindow::chapterListFetchEnded);
    Click(Controls().fetchButton);
    ASSERT_TRUE(fetched.wait(10000));
    Main().chapterModel()->table().Edit([](std::vector<ChapterRow>& rows) {
        for (size_t index = 0; index < rows.size(); ++index) rows[index].checked = index == 1;
    });
    Click(Controls().downloadButton);
    ASSERT_TRUE(
        testing::WaitFor([this] { return !Main().downloadController()->running(); }, 10000));
    EXPECT_EQ(ReadWholeFile(ChapterFilePath(Main().bookTitle(), 1)).value_or("<missing>"), preview);
}

TEST_F(RuleWorkbenchTest, ASavedPageStandsInForTheFetchedOneUntilTheNextReload) {
    RuleWorkbench& workbench = OpenWorkbench();
    ASSERT_TRUE(WriteFileAtomically(
        "saved.html", "<h1>Saved</h1>\n<dd><a href=\"/x/9.html\">" + Gbk("第九章") +
                          "</a></dd>\n<dd><a href=\"/x/10.html\">" + Gbk("第十章") + "</a></dd>"));
    ASSERT_TRUE(workbench.OpenPageFile(QStringLiteral("saved.html")));
    Settle();
    EXPECT_EQ(Shown("标签_书名结果"), "书名：Saved");
    EXPECT_EQ(Shown("标签_章节结果"), "章节：共2行");
    // Its addresses still take the prefix of the address in the main window.
    EXPECT_EQ(
        Shown("标签_末行"),
        QStringLiteral("末行：第十章　%1/x/10.html").arg(QString::fromStdString(site_.Root())));
    EXPECT_FALSE(workbench.OpenPageFile(QStringLiteral("missing.html")));

    Click(workbench.findChild<QPushButton*>(QStringLiteral("按钮_重新获取")));
    Settle();
    EXPECT_EQ(Shown("标签_章节结果"), "章节：共3行");
    EXPECT_EQ(site_.Hits("/book/index.html"), 2);
    EXPECT_TRUE(Shown("标签_页面").contains("网站回答200")) << Shown("标签_页面").toStdString();
}

}  // namespace
}  // namespace lorvane

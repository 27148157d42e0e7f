// "自动生成规则" in the rule window, against a book site on 127.0.0.1: the proposal in a new rule's
// boxes and the workbench showing what it finds before anything is saved; a site's own rule
// filled only after a yes; and a failed proposal reported with nothing changed.
#include <QLabel>
#include <QSignalSpy>

#include "core/download/chapter_text.h"
#include "core/propose/rule_proposal.h"
#include "core/text/gbk_text.h"
#include "support/novel_sites.h"
#include "support/rule_test_support.h"
#include "support/test_site.h"
#include "ui/rule_workbench.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::BoxScript;
using testing::WindowTest;

// Each case starts with the main window open, the second sample layout served on the local test
// site with bodies_ holding the chapter bodies it returned, and the address box pointing at that
// layout's list page.
class RuleProposalWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        open();
        bodies_ = layout_.serve(site_, novel_);
        controls().addressBox->setText(QString::fromStdString(site_.Address(layout_.listPath)));
    }

    // Clicks "自动生成规则" with the boxes that come up answered by `boxes`, and waits for the end.
    void propose(BoxScript& boxes) {
        // wait returns false if the end signal has not come within 20 s, and the ASSERT then stops
        // the case.
        QSignalSpy ended(&mainWindow(), &MainWindow::ruleProposalEnded);
        click(rules().findChild<QPushButton*>(QStringLiteral("按钮_自动生成规则")));
        ASSERT_TRUE(ended.wait(20000));
        // finished() confirms every scripted answer was used, so a box that never appeared fails
        // here.
        EXPECT_TRUE(boxes.finished());
    }
    // Text of a workbench label looked up by its object name.
    QString shown(const char* name) {
        return mainWindow().ruleWorkbench()->findChild<QLabel*>(QString::fromUtf8(name))->text();
    }
    // What the proposal is, worked out the window's way round.
    DownloadRule proposed() {
        ProposalRequest request;
        request.listAddress = site_.Address(layout_.listPath);
        // Only the list address is filled in, so the expected rule is whatever ProposeRule derives
        // from that page alone.
        return ProposeRule(request).rule;
    }

    testing::TestSite site_;
    const testing::NovelSite& layout_ = testing::NovelSites()[1];
    const testing::Novel novel_ = testing::SampleNovel();
    std::vector<std::string> bodies_;
};

TEST_F(RuleProposalWindowTest, FillsANewRulesBoxesAndTheWorkbenchShowsWhatItFinds) {
    EXPECT_EQ(status(),
              "未找到此网站的下载规则，请自行增加规则（或点击规则设定中的“自动生成规则”）");
    const std::string before = ruleFileBytes();
    BoxScript none;
    propose(none);

    // The expected rule is computed from the same served pages, so the boxes are compared with a
    // fresh proposal rather than fixed strings.
    const DownloadRule rule = proposed();
    EXPECT_TRUE(rules().inAddMode());
    EXPECT_EQ(ruleNames().back(), "书香阁");
    // Compares every field but the last with the box that shows it, turning the rule's GBK bytes
    // into text with FromGbk.
    for (int field = 0; field < kRuleFieldCount - 1; ++field) {
        EXPECT_EQ(box(static_cast<RuleField>(field)), FromGbk(rule.fields[field])) << field;
    }
    EXPECT_FALSE(controls().pageCaptureBox->isChecked());
    ASSERT_NE(mainWindow().ruleWorkbench(), nullptr);
    EXPECT_TRUE(mainWindow().ruleWorkbench()->isVisible());
    // The workbench runs in the background, so its result labels are read only after idle() turns
    // true, waiting up to 10 s.
    ASSERT_TRUE(testing::WaitFor([this] { return mainWindow().ruleWorkbench()->idle(); }, 10000));
    EXPECT_EQ(shown("标签_书名结果"), "书名：雪夜行舟");
    EXPECT_EQ(shown("标签_作者结果"), "作者：林深见鹿");
    // The served book has nine chapters, so the list pattern is expected to find nine rows.
    EXPECT_EQ(shown("标签_章节结果"), "章节：共9行");
    EXPECT_EQ(mainWindow().ruleWorkbench()->previewText(),
              ChapterFileText(Gbk(novel_.chapters[0].title), bodies_[0]));
    EXPECT_EQ(ruleFileBytes(), before);  // seen first, saved by "确认增加"

    BoxScript confirm;
    confirm.press(QMessageBox::Yes);
    // In add mode the same button confirms, and the scripted Yes stores the proposal as the last
    // rule in the file.
    click(rules().addButton());
    EXPECT_FALSE(rules().inAddMode());
    EXPECT_EQ(ReadAllRules()->back().fields, rule.fields);
    EXPECT_EQ(status(), "已找到此网站的下载规则，可直接点击下载");
}

// A rule for the local site is stored first and ruleStartUp reloads, so that rule is listed last
// and selected for the address.
TEST_F(RuleProposalWindowTest, ASitesRuleIsFilledOnlyAfterAYes) {
    DownloadRule own = LoopbackSiteRule(site_.Root());
    ASSERT_EQ(AddRule(own), AddRuleResult::kAdded);
    mainWindow().ruleStartUp();
    const int position = static_cast<int>(ruleNames().size()) - 1;
    ASSERT_EQ(rules().selectedPosition(), position);
    const std::string before = ruleFileBytes();

    // No must leave the file and boxes untouched; Yes below replaces the stored rule's fields with
    // the proposal while keeping its name and position.
    BoxScript no;
    no.press(QMessageBox::No);
    propose(no);
    EXPECT_EQ(ruleFileBytes(), before);
    // expectBoxesShow takes a 1-based index, hence position + 1 for the 0-based selected position.
    expectBoxesShow(position + 1);

    BoxScript yes;
    yes.press(QMessageBox::Yes);
    propose(yes);
    DownloadRule replaced = proposed();
    replaced.name = own.name;
    const std::vector<DownloadRule> stored = *ReadAllRules();
    ASSERT_EQ(static_cast<int>(stored.size()), position + 1);
    EXPECT_EQ(stored.back().name, replaced.name);
    EXPECT_EQ(stored.back().fields, replaced.fields);
    EXPECT_EQ(rules().selectedPosition(), position);
    expectBoxesShow(position + 1);
    EXPECT_NE(mainWindow().ruleWorkbench(), nullptr);
}

TEST_F(RuleProposalWindowTest, AFailedProposalIsReportedAndChangesNothing) {
    // This book's list address is the script-written one; the proposal is expected to fail with
    // exactly one notice and leave the rules, the add mode and the workbench as they were.
    testing::ServeScriptWrittenBook(site_, novel_);
    controls().addressBox->setText(
        QString::fromStdString(site_.Address(testing::kScriptWrittenListPath)));
    const std::string before = ruleFileBytes();
    const QStringList names = ruleNames();
    BoxScript notice;
    notice.press(QMessageBox::Ok);
    propose(notice);
    ASSERT_EQ(notice.seen().size(), 1u);
    EXPECT_TRUE(notice.seen()[0].text.startsWith("无法自动生成规则：章节页面的源码里没有正文"))
        << notice.seen()[0].text.toStdString();
    EXPECT_TRUE(status().startsWith("无法自动生成规则："));
    EXPECT_EQ(ruleFileBytes(), before);
    EXPECT_EQ(ruleNames(), names);
    EXPECT_FALSE(rules().inAddMode());
    EXPECT_EQ(mainWindow().ruleWorkbench(), nullptr);
}

}  // namespace
}  // namespace lorvane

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

class RuleProposalWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        Open();
        bodies_ = layout_.serve(site_, novel_);
        Controls().addressBox->setText(QString::fromStdString(site_.Address(layout_.listPath)));
    }

    // Clicks "自动生成规则" with the boxes that come up answered by `boxes`, and waits for the end.
    void Propose(BoxScript& boxes) {
        QSignalSpy ended(&Main(), &MainWindow::ruleProposalEnded);
        Click(Rules().findChild<QPushButton*>(QStringLiteral("按钮_自动生成规则")));
        ASSERT_TRUE(ended.wait(20000));
        EXPECT_TRUE(boxes.Finished());
    }
    QString Shown(const char* name) {
        return Main().ruleWorkbench()->findChild<QLabel*>(QString::fromUtf8(name))->text();
    }
    // What the proposal is, worked out the window's way round.
    DownloadRule Proposed() {
        ProposalRequest request;
        request.listAddress = site_.Address(layout_.listPath);
        return ProposeRule(request).rule;
    }

    testing::TestSite site_;
    const testing::NovelSite& layout_ = testing::NovelSites()[1];
    const testing::Novel novel_ = testing::SampleNovel();
    std::vector<std::string> bodies_;
};

TEST_F(RuleProposalWindowTest, FillsANewRulesBoxesAndTheWorkbenchShowsWhatItFinds) {
    EXPECT_EQ(Status(),
              "未找到此网站的下载规则，请自行增加规则（或点击规则设定中的“自动生成规则”）");
    const std::string before = RuleFileBytes();
    BoxScript none;
    Propose(none);

    const DownloadRule proposed = Proposed();
    EXPECT_TRUE(Rules().inAddMode());
    EXPECT_EQ(RuleNames().back(), "书香阁");
    for (int field = 0; field < kRuleFieldCount - 1; ++field) {
        EXPECT_EQ(Box(static_cast<RuleField>(field)), FromGbk(proposed.fields[field])) << field;
    }
    EXPECT_FALSE(Controls().pageCaptureBox->isChecked());
    ASSERT_NE(Main().ruleWorkbench(), nullptr);
    EXPECT_TRUE(Main().ruleWorkbench()->isVisible());
    ASSERT_TRUE(testing::WaitFor([this] { return Main().ruleWorkbench()->idle(); }, 10000));
    EXPECT_EQ(Shown("标签_书名结果"), "书名：雪夜行舟");
    EXPECT_EQ(Shown("标签_作者结果"), "作者：林深见鹿");
    EXPECT_EQ(Shown("标签_章节结果"), "章节：共9行");
    EXPECT_EQ(Main().ruleWorkbench()->previewText(),
              ChapterFileText(Gbk(novel_.chapters[0].title), bodies_[0]));
    EXPECT_EQ(RuleFileBytes(), before);  // seen first, saved by "确认增加"

    BoxScript confirm;
    confirm.Press(QMessageBox::Yes);
    Click(Rules().addButton());
    EXPECT_FALSE(Rules().inAddMode());
    EXPECT_EQ(ReadAllRules()->back().fields, proposed.fields);
    EXPECT_EQ(Status(), "已找到此网站的下载规则，可直接点击下载");
}

TEST_F(RuleProposalWindowTest, ASitesRuleIsFilledOnlyAfterAYes) {
    DownloadRule own = LoopbackSiteRule(site_.Root());
    ASSERT_EQ(AddRule(own), AddRuleResult::kAdded);
    Main().RuleStartUp();
    const int position = static_cast<int>(RuleNames().size()) - 1;
    ASSERT_EQ(Rules().selectedPosition(), position);
    const std::string before = RuleFileBytes();

    BoxScript no;
    no.Press(QMessageBox::No);
    Propose(no);
    EXPECT_EQ(RuleFileBytes(), before);
    ExpectBoxesShow(position + 1);

    BoxScript yes;
    yes.Press(QMessageBox::Yes);
    Propose(yes);
    DownloadRule replaced = Proposed();
    replaced.name = own.name;
    const std::vector<DownloadRule> rules = *ReadAllRules();
    ASSERT_EQ(static_cast<int>(rules.size()), position + 1);
    EXPECT_EQ(rules.back().name, replaced.name);
    EXPECT_EQ(rules.back().fields, replaced.fields);
    EXPECT_EQ(Rules().selectedPosition(), position);
    ExpectBoxesShow(position + 1);
    EXPECT_NE(Main().ruleWorkbench(), nullptr);
}

TEST_F(RuleProposalWindowTest, AFailedProposalIsReportedAndChangesNothing) {
    testing::ServeScriptWrittenBook(site_, novel_);
    Controls().addressBox->setText(
        QString::fromStdString(site_.Address(testing::kScriptWrittenListPath)));
    const std::string before = RuleFileBytes();
    const QStringList names = RuleNames();
    BoxScript notice;
    notice.Press(QMessageBox::Ok);
    Propose(notice);
    ASSERT_EQ(notice.Seen().size(), 1u);
    EXPECT_TRUE(notice.Seen()[0].text.startsWith("无法自动生成规则：章节页面的源码里没有正文"))
        << notice.Seen()[0].text.toStdString();
    EXPECT_TRUE(Status().startsWith("无法自动生成规则："));
    EXPECT_EQ(RuleFileBytes(), before);
    EXPECT_EQ(RuleNames(), names);
    EXPECT_FALSE(Rules().inAddMode());
    EXPECT_EQ(Main().ruleWorkbench(), nullptr);
}

}  // namespace
}  // namespace lorvane

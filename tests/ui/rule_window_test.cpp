/*
 * Checks the rule window end to end through its widgets and the rule file on disk. It covers
 * first-start defaults, keeping an existing file, finding the rule for the address on screen,
 * editing a field in place, and the rename, add and delete flows with their message boxes answered
 * by BoxScript. A case usually writes a rule file, calls open(), then clicks and types. It then
 * compares ruleNames(), selectedPosition(), the boxes through expectBoxesShow, status() and the
 * file's raw bytes. selectedPosition is 0-based while expectBoxesShow and ReadRule take 1-based
 * indexes, as the pairs 19 and 20 or 8 and 9 show.
 */
#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "core/text/gbk_text.h"
#include "support/rule_test_support.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::BoxScript;
using testing::WindowTest;

// The two status texts compared after each lookup: one for an address whose site has a rule, one
// for an address whose site has none.
const QString kFound = QStringLiteral("已找到此网站的下载规则，可直接点击下载");
const QString kNotFound =
    QStringLiteral("未找到此网站的下载规则，请自行增加规则（或点击规则设定中的“自动生成规则”）");

// Three rules with distinct values in every field.
std::string ThreeRules() {
    // Only 乙 has 页面抓取 set to 真, which the page-capture box checks below rely on.
    return RuleFileText({
        R"(<甲 网址="http://www.alpha.com/" 章节列表正则表达式="列甲" 小说名正则表达式="名甲" )"
        R"(作者正则表达式="者甲" 章节内容左侧="左甲" 章节内容右侧="右甲" 页面抓取="假"/>)",
        R"(<乙 网址="http://beta.org/" 章节列表正则表达式="列乙" 小说名正则表达式="名乙" )"
        R"(作者正则表达式="者乙" 章节内容左侧="左乙" 章节内容右侧="右乙" 页面抓取="真"/>)",
        R"(<丙 网址="http://gamma.net/" 章节列表正则表达式="列丙" 小说名正则表达式="名丙" )"
        R"(作者正则表达式="者丙" 章节内容左侧="左丙" 章节内容右侧="右丙" 页面抓取="假"/>)",
    });
}

class RuleWindowTest : public WindowTest {};

// With no rule file, open() must write the default rules byte for byte; the last of the twenty, 易读
// at position 19, is the one for the sample address.
TEST_F(RuleWindowTest, FirstStartWritesTheDefaultRulesAndFindsTheRuleOfTheSampleAddress) {
    ASSERT_FALSE(std::filesystem::exists(DefaultRuleFilePath()));
    open();
    EXPECT_EQ(ruleFileBytes(), DefaultRuleText());
    const QStringList expected = {
        "58看书",     "青豆小说",   "Freexs免费小说网",   "悠读文学", "零点看书",
        "蕃茄小说",   "吾读小说网", "2345小说（仅测试）", "紫幽阁",   "摘阅网",
        "52中文网",   "燃文小说",   "一本读全本小说网",   "爪机书屋", "顶点小说",
        "梅语小说网", "79小说网",   "笔下文学",           "笔趣阁",   "易读"};
    EXPECT_EQ(ruleNames(), expected);
    EXPECT_EQ(rules().selectedPosition(), 19);
    expectBoxesShow(20);
    EXPECT_EQ(status(), kFound);
}

// An existing file must not be rewritten, even when its rules do not cover the sample address.
TEST_F(RuleWindowTest, AnExistingRuleFileIsKept) {
    writeRuleFile(ThreeRules());
    open();
    EXPECT_EQ(ruleFileBytes(), ThreeRules());
    EXPECT_EQ(ruleNames(), QStringList({"甲", "乙", "丙"}));
    // The sample address's site has no rule here: the first rule stays in force.
    EXPECT_EQ(rules().selectedPosition(), 0);
    expectBoxesShow(1);
    EXPECT_EQ(status(), kNotFound);
}

TEST_F(RuleWindowTest, LookUpFollowsTheSiteOfEachAddress) {
    writeRuleFile(RuleFileText({
        R"(<甲 网址="http://www.alpha.com/" 章节列表正则表达式="列甲"/>)",
        R"(<乙 网址="https://beta.org:8080/home" 章节列表正则表达式="列乙"/>)",
        R"(<丙 网址="http://alpha.com/" 章节列表正则表达式="列丙"/>)",
        R"(<丁 网址="http://WWW.Alpha.com/other/" 章节列表正则表达式="列丁"/>)",
        R"(<戊 网址="" 章节列表正则表达式="列戊"/>)",
    }));
    open();
    struct Step {
        const char* address;
        int position;  // expected selection afterwards
        bool found;
    };
    const Step steps[] = {
        {"HTTP://WWW.ALPHA.COM/Book/1/", 0, true},     // capitals; 丁 has the same site, 甲 first
        {"http://beta.org:8080/book/2/", 1, true},     // the rule's own port
        {"http://beta.org:9999/index.html", 1, true},  // any port
        {"http://alpha.com/book/", 2, true},           // without "www." is another site
        {"http://www.gamma.net/", 2, false},           // no rule: the last one stays
        {"", 4, true},                                 // both sites empty
    };
    for (const Step& step : steps) {
        controls().addressBox->setText(QString::fromUtf8(step.address));
        EXPECT_EQ(rules().selectedPosition(), step.position) << step.address;
        expectBoxesShow(step.position + 1);
        EXPECT_EQ(status(), step.found ? kFound : kNotFound) << step.address;
    }
}

// The lookup runs as each character is typed, so the selection and status must follow the last
// text, not only a whole address pasted in.
TEST_F(RuleWindowTest, TypingAnAddressLeavesTheRuleOfTheLatestTextOnScreen) {
    writeRuleFile(ThreeRules());
    open();
    QLineEdit* address = controls().addressBox;
    address->clear();
    QTest::keyClicks(address, "http://beta.org/book/7/");
    EXPECT_EQ(rules().selectedPosition(), 1);
    EXPECT_EQ(status(), kFound);
    // One more character makes it another host, which has no rule: 乙 stays.
    address->setCursorPosition(15);
    QTest::keyClicks(address, "x");
    EXPECT_EQ(address->text(), "http://beta.orgx/book/7/");
    EXPECT_EQ(status(), kNotFound);
    EXPECT_EQ(rules().selectedPosition(), 1);
}

// A file that cannot be read must leave the list and boxes empty and must not be replaced by the
// defaults.
TEST_F(RuleWindowTest, AnUnreadableRuleFileLeavesTheListEmpty) {
    writeRuleFile("not a rule file");
    open();
    EXPECT_TRUE(ruleNames().isEmpty());
    for (int field = 0; field < kRuleFieldCount - 1; ++field) {
        EXPECT_TRUE(box(static_cast<RuleField>(field)).isEmpty());
    }
    EXPECT_EQ(status(), kNotFound);
    EXPECT_EQ(ruleFileBytes(), "not a rule file");
}

TEST_F(RuleWindowTest, TypingInABoxRewritesOnlyThatAttributeOfTheSelectedRule) {
    open();
    rules().show();
    QListWidget* list = rules().ruleList();
    // The user picks 紫幽阁 (a rule whose title pattern ends with a carriage return).
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(8)).center());
    ASSERT_EQ(rules().selectedPosition(), 8);
    expectBoxesShow(9);
    std::vector<DownloadRule> before;
    // Reads all twenty stored rules before the edit so every field of every rule can be compared
    // afterwards.
    for (int index = 1; index <= 20; ++index) before.push_back(ReadRule(index));
    const std::string bytesBefore = ruleFileBytes();

    QLineEdit* right = rules().fieldBox(RuleField::kContentRight);
    right->setFocus();
    // end(false) moves the cursor to the end without selecting, so the typed X is appended rather
    // than replacing the text.
    right->end(false);
    testing::TypeText(right, QStringLiteral("X"));

    // Only the selected rule, ReadRule(9) or before[8], gets the X in its right-hand content
    // field.
    before[8].Field(RuleField::kContentRight) += "X";
    for (int index = 1; index <= 20; ++index) {
        const DownloadRule after = ReadRule(index);
        EXPECT_EQ(after.fields, before[index - 1].fields) << "rule " << index;
    }
    // The file grows by exactly one byte, the X, so no other byte changed length, including the
    // carriage return in 紫幽阁's title pattern.
    EXPECT_EQ(ruleFileBytes().size(), bytesBefore.size() + 1);

    // The page-capture box stands for "页面抓取".
    click(controls().pageCaptureBox);
    EXPECT_EQ(ReadRule(9).Field(RuleField::kPageCapture), Gbk("真"));
    click(controls().pageCaptureBox);
    EXPECT_EQ(ReadRule(9).Field(RuleField::kPageCapture), Gbk("假"));

    // Picking another rule replaces every box, the capture box included.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(rules().selectedPosition(), 7);
    expectBoxesShow(8);
    EXPECT_TRUE(controls().pageCaptureBox->isChecked());
}

TEST_F(RuleWindowTest, ARuleStaysSelectedWhereverTheUserClicksInTheList) {
    writeRuleFile(ThreeRules());
    open();
    rules().show();
    QListWidget* list = rules().ruleList();
    const QPoint second = list->visualItemRect(list->item(1)).center();
    // A point 40 pixels below the last of the three names, where no item is.
    const QPoint blank = list->visualItemRect(list->item(2)).bottomLeft() + QPoint(10, 40);
    // Clicks and keys that would leave the list without a selected rule.
    const std::vector<std::pair<const char*, std::function<void()>>> attempts = {
        {"click beside the names",
         [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, blank); }},
        {"Ctrl+click on the selected name",
         [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, second); }},
        {"Ctrl+Space", [&] { QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier); }},
    };
    for (const auto& [what, attempt] : attempts) {
        // Each attempt starts with 乙 clicked, so an attempt that cleared the selection would show
        // as a changed position.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
        ASSERT_EQ(rules().selectedPosition(), 1);
        attempt();
        EXPECT_EQ(rules().selectedPosition(), 1) << what;
        expectBoxesShow(2);
    }

    // What the user types next goes to the rule still selected.
    QLineEdit* left = rules().fieldBox(RuleField::kContentLeft);
    left->setFocus();
    left->end(false);
    testing::TypeText(left, QStringLiteral("X"));
    EXPECT_EQ(ReadRule(2).Field(RuleField::kContentLeft), Gbk("左乙X"));
}

TEST_F(RuleWindowTest, RenameAsksFirstAndStoresTheNameWithoutBlanks) {
    writeRuleFile(ThreeRules());
    open();
    LimitNoticeTimeouts(100);
    QPushButton* rename = rules().findChild<QPushButton*>("按钮_修改规则名");
    rules().selectPosition(1);
    // Passed with a scripted answer, it runs while that box is up: the list, add and delete must
    // be locked then.
    const auto lockedWhileAsking = [this] {
        EXPECT_FALSE(rules().ruleList()->isEnabled());
        EXPECT_FALSE(rules().addButton()->isEnabled());
        EXPECT_FALSE(rules().findChild<QPushButton*>("按钮_删除")->isEnabled());
    };
    {
        // The four blocks below end a rename without change: No, a time-out, Yes then a cancelled
        // input, and Yes then only blanks, half-width and full-width.
        BoxScript script;  // no
        script.press(QMessageBox::No, lockedWhileAsking);
        click(rename);
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].title, "修改询问");
        EXPECT_EQ(
            script.seen()[0].text,
            "是否修改规则名？\n修改请点击\"是\"\n不修改请点击\"否\"\n5秒后自动返回不修改规则名");
        EXPECT_EQ(script.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    }
    {
        BoxScript script;  // time-out
        script.leaveAlone();
        click(rename);
        EXPECT_TRUE(script.finished());
    }
    {
        BoxScript script;  // yes, then cancel the dialog
        script.press(QMessageBox::Yes).cancel();
        click(rename);
        EXPECT_TRUE(script.finished());
    }
    {
        BoxScript script;  // yes, then only blanks
        script.press(QMessageBox::Yes).type(QStringLiteral(" 　 "));
        click(rename);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(ruleNames(), QStringList({"甲", "乙", "丙"}));
    EXPECT_EQ(ruleFileBytes(), ThreeRules());

    BoxScript script;
    script.press(QMessageBox::Yes).type(QStringLiteral("新 乙　名"), lockedWhileAsking);
    click(rename);
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[1].title, "修改规则名称");
    EXPECT_EQ(script.seen()[1].text, "请输入新的规则名称：");
    // The name input starts from the current name with 1 after it.
    EXPECT_EQ(script.seen()[1].initialText, "乙1");
    EXPECT_EQ(ruleNames(), QStringList({"甲", "新乙名", "丙"}));
    EXPECT_EQ(ListRuleNames(), std::vector<std::string>({Gbk("甲"), Gbk("新乙名"), Gbk("丙")}));
    EXPECT_EQ(ReadRule(2).Field(RuleField::kListPattern), Gbk("列乙"));
    EXPECT_TRUE(rules().ruleList()->isEnabled());
    EXPECT_TRUE(rules().addButton()->isEnabled());
}

// Each refused name takes three boxes: Yes to the question, the typed name, then a Critical notice
// saying why; the names, the file and the list's enabled state stay as before.
TEST_F(RuleWindowTest, RenameRefusesANameInUseOrOneTheFileCannotHoldAndSaysWhy) {
    writeRuleFile(ThreeRules());
    open();
    rules().selectPosition(1);
    struct Case {
        QString typed;
        const char* says;
    };
    const Case cases[] = {
        {"甲", "已有同名规则"},           {"/乙", "不能以/、?、!开头"},
        {"?乙", "不能以/、?、!开头"},     {"!乙", "不能以/、?、!开头"},
        {"乙\t二", "不能含制表符或换行"}, {"乙\n二", "不能含制表符或换行"},
    };
    for (const Case& c : cases) {
        BoxScript script;
        script.press(QMessageBox::Yes).type(c.typed).press(QMessageBox::Ok);
        click(rules().findChild<QPushButton*>("按钮_修改规则名"));
        ASSERT_EQ(script.seen().size(), 3u) << c.typed.toStdString();
        EXPECT_EQ(script.seen()[2].title, "修改提示");
        EXPECT_TRUE(script.seen()[2].text.contains(QString::fromUtf8(c.says)))
            << script.seen()[2].text.toStdString();
        EXPECT_FALSE(script.seen()[2].text.contains("请重试"));
        EXPECT_EQ(script.seen()[2].icon, QMessageBox::Critical);
        EXPECT_EQ(ruleNames(), QStringList({"甲", "乙", "丙"}));
        EXPECT_EQ(ruleFileBytes(), ThreeRules());
        EXPECT_TRUE(rules().ruleList()->isEnabled());
    }
}

TEST_F(RuleWindowTest, AddRefusesANameTheFileCannotHoldAndSaysWhy) {
    writeRuleFile(ThreeRules());
    open();
    // An unusable name is refused at the name input, so add mode never starts and the button keeps
    // the text 增加.
    for (const QString typed : {"/新", "?新", "!新", "新\t规则", "新\r\n规则"}) {
        BoxScript script;
        script.type(typed).press(QMessageBox::Ok);
        click(rules().addButton());
        ASSERT_EQ(script.seen().size(), 2u) << typed.toStdString();
        EXPECT_EQ(script.seen()[1].title, "增加提示");
        EXPECT_TRUE(script.seen()[1].text.contains("规则名不能"))
            << script.seen()[1].text.toStdString();
        EXPECT_FALSE(script.seen()[1].text.contains("请重试"));
        EXPECT_EQ(rules().addButton()->text(), "增加");
        EXPECT_EQ(ruleNames(), QStringList({"甲", "乙", "丙"}));
        EXPECT_TRUE(rules().ruleList()->isEnabled());
        EXPECT_TRUE(rules().findChild<QPushButton*>("按钮_删除")->isEnabled());
    }
    EXPECT_EQ(ruleFileBytes(), ThreeRules());
}

// After the confirmed add, the address lookup runs again, so the new rule for delta.cn is found
// and selected at position 3.
TEST_F(RuleWindowTest, AddingTheRuleForTheAddressOnScreenFindsIt) {
    writeRuleFile(ThreeRules());
    open();
    controls().addressBox->setText("http://delta.cn/book/1/");
    ASSERT_EQ(status(), kNotFound);
    BoxScript script;
    script.type(QStringLiteral("丁")).press(QMessageBox::Yes);
    click(rules().addButton());
    QTest::keyClicks(rules().fieldBox(RuleField::kAddress), "http://delta.cn/");
    click(rules().addButton());
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(status(), kFound);
    EXPECT_EQ(rules().selectedPosition(), 3);
    expectBoxesShow(4);

    // A rule for another site stays selected, though an older one is the address's rule.
    controls().addressBox->setText("http://beta.org/book/2/");
    ASSERT_EQ(rules().selectedPosition(), 1);
    script.type(QStringLiteral("戊")).press(QMessageBox::Yes);
    click(rules().addButton());
    QTest::keyClicks(rules().fieldBox(RuleField::kAddress), "http://epsilon.cn/");
    click(rules().addButton());
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(rules().selectedPosition(), 4);
    expectBoxesShow(5);
}

TEST_F(RuleWindowTest, AddGoesThroughAddModeAndStoresTheRuleOnYes) {
    writeRuleFile(ThreeRules());
    open();
    LimitNoticeTimeouts(100);
    rules().selectPosition(1);
    rules().showRule();
    QPushButton* add = rules().addButton();
    QPushButton* rename = rules().findChild<QPushButton*>("按钮_修改规则名");
    QPushButton* remove = rules().findChild<QPushButton*>("按钮_删除");
    {
        BoxScript script;
        // The name is typed with blanks, which are removed; the lambda checks the locks while the
        // input box is up.
        script.type(QStringLiteral("新　规 则"), [&] {
            EXPECT_FALSE(rules().ruleList()->isEnabled());
            EXPECT_FALSE(rename->isEnabled());
            EXPECT_FALSE(remove->isEnabled());
        });
        click(add);
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].title, "输入名称");
        EXPECT_EQ(script.seen()[0].text, "请输入新的规则名称：\n（不含空格）");
        EXPECT_EQ(script.seen()[0].initialText, "新规则名称");
    }
    // Add mode: the new name is listed and selected, the boxes start from 乙 with an empty address.
    EXPECT_EQ(add->text(), "确认增加");
    EXPECT_EQ(ruleNames(), QStringList({"甲", "乙", "丙", "新规则"}));
    EXPECT_EQ(rules().selectedPosition(), 3);
    // The new rule's boxes start from the selected 乙 with only the address cleared; the capture
    // box is checked because 乙's 页面抓取 is 真.
    EXPECT_EQ(box(RuleField::kAddress), "");
    EXPECT_EQ(box(RuleField::kListPattern), "列乙");
    EXPECT_TRUE(controls().pageCaptureBox->isChecked());
    EXPECT_FALSE(rules().ruleList()->isEnabled());
    EXPECT_FALSE(rename->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(rules().findChild<QPushButton*>("按钮_导入规则")->isEnabled());
    EXPECT_FALSE(rules().findChild<QPushButton*>("按钮_导出规则")->isEnabled());

    // Edits in add mode have no rule in the file to go to.
    QTest::keyClicks(rules().fieldBox(RuleField::kAddress), "http://delta.cn/");
    EXPECT_EQ(ruleFileBytes(), ThreeRules());

    // Cancel and a time-out must both keep add mode and leave the file untouched.
    for (bool timeOut : {false, true}) {
        BoxScript script;
        if (timeOut) {
            script.leaveAlone();
        } else {
            script.press(QMessageBox::Cancel);
        }
        click(add);
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].title, "确认提醒");
        EXPECT_EQ(script.seen()[0].text,
                  "请确认是否增加规则\n确认请点击\"是\"\n取消请点击\"否\"\n"
                  "返回重新修改请点击\"取消\"\n5秒后自动返回重新修改");
        EXPECT_EQ(add->text(), "确认增加");
        EXPECT_EQ(ruleFileBytes(), ThreeRules());
    }

    // Yes stores the new rule fourth, with its address as typed and every other field taken from
    // 乙.
    BoxScript script;
    script.press(QMessageBox::Yes);
    click(add);
    EXPECT_EQ(add->text(), "增加");
    EXPECT_TRUE(rules().ruleList()->isEnabled());
    EXPECT_TRUE(rename->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(rules().selectedPosition(), 3);
    EXPECT_EQ(ListRuleNames().size(), 4u);
    const DownloadRule added = ReadRule(4);
    EXPECT_EQ(added.name, Gbk("新规则"));
    EXPECT_EQ(added.Field(RuleField::kAddress), "http://delta.cn/");
    EXPECT_EQ(added.Field(RuleField::kListPattern), Gbk("列乙"));
    EXPECT_EQ(added.Field(RuleField::kContentRight), Gbk("右乙"));
    EXPECT_EQ(added.Field(RuleField::kPageCapture), Gbk("真"));
    // From now on the new rule is found like any other.
    controls().addressBox->setText("http://delta.cn/book/1/");
    EXPECT_EQ(status(), kFound);
    EXPECT_EQ(rules().selectedPosition(), 3);
}

// No must remove the new name, show 丙 again and discard the "改" typed in add mode.
TEST_F(RuleWindowTest, AddAnsweredNoRemovesTheNewNameAndShowsThePreviousRule) {
    writeRuleFile(ThreeRules());
    open();
    rules().selectPosition(2);
    rules().showRule();
    BoxScript script;
    script.type(QStringLiteral("临时")).press(QMessageBox::No);
    click(rules().addButton());
    testing::TypeText(rules().fieldBox(RuleField::kListPattern), QStringLiteral("改"));
    click(rules().addButton());
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(ruleNames(), QStringList({"甲", "乙", "丙"}));
    EXPECT_EQ(rules().selectedPosition(), 2);
    expectBoxesShow(3);
    EXPECT_EQ(rules().addButton()->text(), "增加");
    EXPECT_TRUE(rules().ruleList()->isEnabled());
    EXPECT_EQ(ruleFileBytes(), ThreeRules());
}

// A cancelled input or a name of blanks only must not enter add mode.
TEST_F(RuleWindowTest, AddWithoutAUsableNameLeavesEverythingAsItWas) {
    writeRuleFile(ThreeRules());
    open();
    for (bool cancel : {true, false}) {
        BoxScript script;
        if (cancel) {
            script.cancel();
        } else {
            script.type(QStringLiteral(" 　"));
        }
        click(rules().addButton());
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(rules().addButton()->text(), "增加");
        EXPECT_EQ(ruleNames(), QStringList({"甲", "乙", "丙"}));
        EXPECT_TRUE(rules().ruleList()->isEnabled());
        EXPECT_TRUE(rules().findChild<QPushButton*>("按钮_修改规则名")->isEnabled());
    }
}

// A name in use is caught only at the confirmation: three boxes appear (the name, Yes, then a
// Critical notice) and add mode goes on until No ends it.
TEST_F(RuleWindowTest, AddUnderANameInUseIsRefusedAndAddModeGoesOn) {
    writeRuleFile(ThreeRules());
    open();
    BoxScript script;
    script.type(QStringLiteral("乙")).press(QMessageBox::Yes).press(QMessageBox::Ok);
    click(rules().addButton());
    click(rules().addButton());
    ASSERT_EQ(script.seen().size(), 3u);
    EXPECT_EQ(script.seen()[2].title, "确认提醒");
    EXPECT_EQ(script.seen()[2].icon, QMessageBox::Critical);
    EXPECT_TRUE(script.seen()[2].text.contains("已有同名规则"));
    EXPECT_EQ(rules().addButton()->text(), "确认增加");
    EXPECT_EQ(ruleFileBytes(), ThreeRules());

    BoxScript leave;
    leave.press(QMessageBox::No);
    click(rules().addButton());
    EXPECT_EQ(ruleNames(), QStringList({"甲", "乙", "丙"}));
    EXPECT_EQ(rules().addButton()->text(), "增加");
}

// Deleting selects the rule above; deleting the first shows the new first; the one rule left is
// kept with a Critical notice.
TEST_F(RuleWindowTest, DeleteSelectsTheRuleAboveAndKeepsTheLastOne) {
    writeRuleFile(ThreeRules());
    open();
    QPushButton* remove = rules().findChild<QPushButton*>("按钮_删除");
    rules().selectPosition(1);
    click(remove);
    EXPECT_EQ(ruleNames(), QStringList({"甲", "丙"}));
    EXPECT_EQ(rules().selectedPosition(), 0);
    expectBoxesShow(1);
    EXPECT_EQ(box(RuleField::kListPattern), "列甲");

    click(remove);  // the first rule: the new first is shown
    EXPECT_EQ(ruleNames(), QStringList({"丙"}));
    EXPECT_EQ(rules().selectedPosition(), 0);
    EXPECT_EQ(box(RuleField::kListPattern), "列丙");

    BoxScript script;
    script.press(QMessageBox::Ok);
    click(remove);
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].title, "删除提示");
    EXPECT_EQ(script.seen()[0].text, "老大,要不要这么狠?留条活命吧!");
    EXPECT_EQ(script.seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(ruleNames(), QStringList({"丙"}));
    EXPECT_EQ(ListRuleNames().size(), 1u);
}

TEST_F(RuleWindowTest, DeleteWithNothingSelectedReportsTheFailure) {
    writeRuleFile(ThreeRules());
    open();
    // -1 leaves no rule selected, so the delete must report a failure and keep all three rules.
    rules().selectPosition(-1);
    BoxScript script;
    script.press(QMessageBox::Ok);
    click(rules().findChild<QPushButton*>("按钮_删除"));
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].text, "删除失败，请重试!");
    EXPECT_EQ(script.seen()[0].icon, QMessageBox::Information);
    EXPECT_EQ(ruleNames(), QStringList({"甲", "乙", "丙"}));
    EXPECT_EQ(ListRuleNames().size(), 3u);
}

TEST_F(RuleWindowTest, RuleWindowIsDockedToggledAndNeverClosed) {
    writeRuleFile(ThreeRules());
    open();
    EXPECT_FALSE(rules().isVisible());
    EXPECT_EQ(rules().windowTitle(), "规则设置");
    EXPECT_EQ(rules().size(), QSize(405, 337));
    // Docked means the rule window's frame starts 5 px right of the main frame and 40 px lower: a
    // main frame at (200, 120), 720 wide, puts it at (925, 160).
    const auto expectDocked = [this] {
        const QRect main = mainWindow().frameGeometry();
        EXPECT_EQ(rules().frameGeometry().topLeft(),
                  QPoint(main.x() + main.width() + 5, main.y() + 40));
    };
    expectDocked();
    QPushButton* toggle = controls().ruleToggleButton;
    click(toggle);
    EXPECT_TRUE(rules().isVisible());
    EXPECT_EQ(toggle->text(), "<<<<规则设定");
    // Docked by the frames the window system gave both windows, before the main window moves.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rules()));
    expectDocked();
    mainWindow().move(200, 120);
    expectDocked();
    mainWindow().resize(720, 540);
    expectDocked();

    // The close box: a close request that comes from the window system.
    QCloseEvent closeBox;
    // Marks the event as coming from the window system, which is how a close-box click arrives.
    QSpontaneKeyEvent::setSpontaneous(&closeBox);
    QApplication::instance()->notify(&rules(), &closeBox);
    // The close request must be refused, leaving the rule window shown; only the toggle button
    // hides it.
    EXPECT_FALSE(closeBox.isAccepted());
    EXPECT_TRUE(rules().isVisible());

    click(toggle);
    EXPECT_FALSE(rules().isVisible());
    EXPECT_EQ(toggle->text(), "规则设定>>>>");
}

}  // namespace
}  // namespace lorvane

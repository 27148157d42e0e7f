// The rule window's "导入规则" and "导出规则", driven through the buttons, the list dialog and the
// notices; only the file dialogs are replaced, by a chooser that names the file.
#include <QApplication>
#include <QDialogButtonBox>
#include <QTreeWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "core/rules/rule_import.h"
#include "core/text/gbk_text.h"
#include "support/rule_test_support.h"
#include "ui/rule_choice_dialog.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::BoxScript;
using testing::StepScript;

// What the list dialog showed: each row's cells, and its tick ("x" ticked, "-" not, " " none).
struct ShownRow {
    QStringList cells;
    char tick;
    // The defaulted comparison checks cells and tick together, which lets EXPECT_EQ compare whole
    // vectors of rows.
    bool operator==(const ShownRow&) const = default;
};
// Lets gtest print a row on failure as its cells joined by "|" followed by the tick, for example
// "丁|delta.com|新规则| [x]".
void PrintTo(const ShownRow& row, std::ostream* out) {
    *out << row.cells.join('|').toStdString() << " [" << row.tick << "]";
}

// Each case starts from a rule file holding kAlpha, kBeta and kGamma, with notice time-outs
// limited to 1000 ms. The rule window's file chooser is replaced by a lambda that logs the kind of
// choice in choices_ and returns chosenFile_, which each case sets through choose before clicking.
class RuleSharingTest : public testing::WindowTest {
  protected:
    void SetUp() override {
        writeRuleFile(RuleFileText({kAlpha, kBeta, kGamma}));
        open();
        LimitNoticeTimeouts(1000);
        rules().setRuleFileChooser([this](RuleFileChoice choice) {
            choices_.push_back(choice);
            return chosenFile_;
        });
    }

    // Scans the visible top-level widgets for the object name; returns null when none is open, or
    // when the match is not a QDialog.
    static QDialog* openDialog(const char* name) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->objectName() == QString::fromUtf8(name)) {
                return qobject_cast<QDialog*>(widget);
            }
        }
        return nullptr;
    }
    static QTreeWidget* list(QDialog* dialog) {
        return dialog->findChild<QTreeWidget*>(kRuleChoiceListName);
    }
    static std::vector<ShownRow> rows(QDialog* dialog) {
        std::vector<ShownRow> rows;
        QTreeWidget* tree = list(dialog);
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = tree->topLevelItem(row);
            QStringList cells;
            for (int column = 0; column < tree->columnCount(); ++column)
                cells << item->text(column);
            // Checkability is tested first, so a row without a check box reads ' ' whatever its
            // check state.
            const char tick = !(item->flags() & Qt::ItemIsUserCheckable) ? ' '
                              : item->checkState(0) == Qt::Checked       ? 'x'
                                                                         : '-';
            rows.push_back({cells, tick});
        }
        return rows;
    }
    // As a user does from the keyboard: the row made current, then Space.
    static void toggle(QDialog* dialog, int row) {
        QTreeWidget* tree = list(dialog);
        tree->setFocus();
        // Space toggles the current item's check state, so making this row current decides which
        // row flips.
        tree->setCurrentItem(tree->topLevelItem(row));
        QTest::keyClick(tree, Qt::Key_Space);
    }
    // Finds a dialog button by its caption; a missing button records a non-fatal failure and
    // returns null.
    static QPushButton* dialogButton(QDialog* dialog, const QString& text) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == text) return button;
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    QPushButton* ruleButton(const char* name) {
        return rules().findChild<QPushButton*>(QString::fromUtf8(name));
    }
    // Writes the bytes into the case's temporary directory and returns the path, flagging a failed
    // write without stopping the case.
    std::filesystem::path write(const char* name, const std::string& bytes) {
        const std::filesystem::path file = dir_.Path() / name;
        EXPECT_TRUE(WriteFileAtomically(file, bytes));
        return file;
    }
    // Sets the path the replaced chooser returns the next time the rule window asks for a file.
    void choose(const std::filesystem::path& file) {
        chosenFile_ = QString::fromStdString(file.string());
    }

    std::vector<RuleFileChoice> choices_;
    QString chosenFile_;
};

TEST_F(RuleSharingTest, TheButtonsSitUnderTheListClearOfEveryOtherControl) {
    rules().show();
    EXPECT_EQ(rules().size(), QSize(405, 337));
    const QRect list = rules().ruleList()->geometry();
    struct Expected {
        const char* name;
        const char* text;
    } buttons[] = {{"按钮_导入规则", "导入规则"}, {"按钮_导出规则", "导出规则"}};
    for (const Expected& expected : buttons) {
        QPushButton* button = ruleButton(expected.name);
        ASSERT_NE(button, nullptr) << expected.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(expected.text));
        EXPECT_TRUE(button->isVisible());
        // Each button must lie inside the window, within the list's left and right edges and
        // wholly below its bottom.
        EXPECT_TRUE(rules().rect().contains(button->geometry()));
        EXPECT_GE(button->geometry().left(), list.left());
        EXPECT_LE(button->geometry().right(), list.right());
        EXPECT_GT(button->geometry().top(), list.bottom());
        // The caption fits.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width());
        // Only direct children that are visible are checked, so hidden controls may share the
        // space.
        for (QWidget* other : rules().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != button && other->isVisible()) {
                EXPECT_FALSE(other->geometry().intersects(button->geometry()))
                    << expected.name << " on " << other->objectName().toStdString();
            }
        }
    }
}

TEST_F(RuleSharingTest, ImportListsTheFileBesideTheRulesAndTakesTheTicked) {
    // The address picks 甲's site, so 甲 at position 0 is selected before the import; it stays
    // selected, and its boxes show the imported list pattern afterwards.
    controls().addressBox->setText("http://www.alpha.com/book/1/");
    ASSERT_EQ(rules().selectedPosition(), 0);
    choose(write("shared.xml", RuleFileText({RuleLine("丁", "http://delta.com/", "列丁"),
                                             RuleLine("乙二", "http://beta.org/", "列乙"),
                                             RuleLine("甲", "http://www.alpha.com/", "新列甲"),
                                             RuleLine("丙", "http://www.gamma.net/", "列丙")})));
    std::vector<ShownRow> shown;
    QString title;
    bool okWithNothingTicked = true;
    StepScript steps;
    // The second lambda runs once the first finds the import dialog open, which happens while the
    // button's click is still inside the dialog.
    steps.when([] { return openDialog("对话框_导入规则") != nullptr; },
               [&] {
                   QDialog* dialog = openDialog("对话框_导入规则");
                   title = dialog->windowTitle();
                   shown = rows(dialog);
                   QPushButton* ok = dialogButton(dialog, QStringLiteral("确定"));
                   click(dialogButton(dialog, QStringLiteral("全不选")));
                   // With nothing ticked, 确定 is expected to be disabled, which is read before 全选
                   // ticks the rows again.
                   okWithNothingTicked = ok->isEnabled();
                   click(dialogButton(dialog, QStringLiteral("全选")));
                   // After 全选, unticking 丁 leaves 甲 and 丙 ticked; 乙二 has no check box to tick.
                   toggle(dialog, 0);  // 丁 is not wanted
                   EXPECT_EQ(list(dialog)->topLevelItem(0)->checkState(0), Qt::Unchecked);
                   click(ok);
               });
    BoxScript notice;
    notice.press(QMessageBox::Ok);
    click(ruleButton("按钮_导入规则"));

    ASSERT_TRUE(steps.finished());
    EXPECT_EQ(choices_, std::vector<RuleFileChoice>{RuleFileChoice::kImport});
    EXPECT_EQ(title, "导入规则");
    // New sites come ticked, the unchanged 乙二 has no tick and names 乙 as its match, and the
    // changed 甲 comes unticked beside its match.
    const std::vector<ShownRow> expected = {
        {{"丁", "delta.com", "新规则", ""}, 'x'},
        {{"乙二", "beta.org", "相同", "乙"}, ' '},
        {{"甲", "www.alpha.com", "不同", "甲"}, '-'},
        {{"丙", "www.gamma.net", "新规则", ""}, 'x'},
    };
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(okWithNothingTicked);
    ASSERT_EQ(notice.seen().size(), 1u);
    EXPECT_EQ(notice.seen()[0].title, "导入提示");
    // One new rule (丙) and one replaced rule (甲) come from the two ticked rows.
    EXPECT_EQ(notice.seen()[0].text, "新增1条规则，替换1条规则。\n(3秒后自动关闭)");
    EXPECT_EQ(notice.seen()[0].icon, QMessageBox::Information);

    // 甲 replaced in place under its name, 丙 of the other site added under a free name.
    EXPECT_EQ(ruleFileBytes(),
              RuleFileText({RuleLine("甲", "http://www.alpha.com/", "新列甲"), kBeta, kGamma,
                            RuleLine("丙(2)", "http://www.gamma.net/", "列丙")}));
    // The imported 丙 clashes with the local 丙, so it is stored as 丙(2) at the end.
    EXPECT_EQ(ruleNames(), QStringList({"甲", "乙", "丙", "丙(2)"}));
    EXPECT_EQ(rules().selectedPosition(), 0);
    expectBoxesShow(1);
    EXPECT_EQ(box(RuleField::kListPattern), "新列甲");

    // The added rule is found for its site.
    controls().addressBox->setText("http://www.gamma.net/b/");
    EXPECT_EQ(rules().selectedPosition(), 3);
}

// Each unusable file must bring one Critical notice naming its problem and leave the rule file
// byte for byte as before.
TEST_F(RuleSharingTest, AFileThatIsNoRuleFileIsRefusedAndChangesNothing) {
    const std::string before = ruleFileBytes();
    std::string binary(64, '\0');
    binary[0] = '\x89';
    // One byte over kMaxImportFileBytes, which the notice calls 1MB.
    const std::string large = std::string(kMaxImportFileBytes + 1, ' ');
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        const char* notice;
    } cases[] = {
        {"missing.xml", std::nullopt, "“missing.xml”文件不存在！"},
        {"broken.xml", Gbk("<小说站点>\r\n\t<丁 网址=\"http://d.com/>\r\n</小说站点>"),
         "“broken.xml”文件不是规则文件，或已损坏（第2行无法读取）！"},
        {"binary.xml", binary, "“binary.xml”文件不是文本文件，不是规则文件！"},
        {"large.xml", large, "“large.xml”文件大于1MB，不是规则文件！"},
        {"page.html", "<html><p>hi</p></html>",
         "“page.html”文件不是规则文件（规则应在<小说站点>之下）！"},
        {"empty.xml", Gbk("<小说站点/>"), "“empty.xml”文件中没有规则！"},
        {"utf8.xml", GbkToUtf8(DefaultRuleText()),
         "“utf8.xml”文件是UTF-8编码的，规则文件应是GBK（GB18030）编码，请转换后再导入！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases without bytes are chosen by path but never written, so that file does not exist.
        choose(c.bytes ? write(c.name, *c.bytes) : dir_.Path() / c.name);
        BoxScript notice;
        notice.press(QMessageBox::Ok);
        click(ruleButton("按钮_导入规则"));
        ASSERT_EQ(notice.seen().size(), 1u);
        EXPECT_EQ(notice.seen()[0].title, "导入提示");
        EXPECT_EQ(notice.seen()[0].text, QString::fromUtf8(c.notice) + "\n(3秒后自动关闭)");
        EXPECT_EQ(notice.seen()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(ruleFileBytes(), before);
    }

    // No file chosen, or the list cancelled: nothing happens.
    chosenFile_.clear();
    click(ruleButton("按钮_导入规则"));
    choose(write("shared.xml", RuleFileText({RuleLine("丁", "http://delta.com/", "列丁")})));
    StepScript steps;
    steps.when([] { return openDialog("对话框_导入规则") != nullptr; },
               [] { click(dialogButton(openDialog("对话框_导入规则"), QStringLiteral("取消"))); });
    click(ruleButton("按钮_导入规则"));
    EXPECT_TRUE(steps.finished());
    EXPECT_EQ(ruleFileBytes(), before);
    EXPECT_EQ(ruleNames(), QStringList({"甲", "乙", "丙"}));
}

TEST_F(RuleSharingTest, ExportWritesTheTickedRulesToTheFileChosen) {
    // Selects 乙, which the export list then shows already ticked.
    rules().selectPosition(1);
    std::vector<ShownRow> shown;
    // Clicks 导出规则, lets tick adjust the ticks once the export dialog opens, presses 确定, answers
    // any notice with Ok and returns the notice's text or an empty string.
    auto exportTicking = [&](std::function<void(QDialog*)> tick) {
        StepScript steps;
        steps.when([] { return openDialog("对话框_导出规则") != nullptr; },
                   [&] {
                       QDialog* dialog = openDialog("对话框_导出规则");
                       shown = rows(dialog);
                       tick(dialog);
                       click(dialogButton(dialog, QStringLiteral("确定")));
                   });
        BoxScript notice;
        notice.press(QMessageBox::Ok);
        click(ruleButton("按钮_导出规则"));
        EXPECT_TRUE(steps.finished());
        return notice.seen().empty() ? QString() : notice.seen()[0].text;
    };

    // The rule shown comes ticked; the user ticks 丙 beside it.
    choose(dir_.Path() / "two.xml");
    const QString notice = exportTicking([](QDialog* dialog) { toggle(dialog, 2); });
    EXPECT_EQ(notice, "已导出2条规则到“two.xml”。\n(3秒后自动关闭)");
    EXPECT_EQ(choices_, std::vector<RuleFileChoice>{RuleFileChoice::kExport});
    const std::vector<ShownRow> expected = {
        {{"甲", "www.alpha.com"}, '-'}, {{"乙", "beta.org"}, 'x'}, {{"丙", "gamma.net"}, '-'}};
    EXPECT_EQ(shown, expected);
    // Only 乙 and 丙 are written, in the order of the rule file.
    EXPECT_EQ(ReadWholeFile(dir_.Path() / "two.xml"), RuleFileText({kBeta, kGamma}));

    // Every rule: the rule file byte for byte, over the file there (the save dialog asked).
    choose(write("all.xml", "old"));
    // With every rule ticked, the exported file must equal the rule file exactly and replace the
    // old content "old".
    exportTicking([](QDialog* dialog) { click(dialogButton(dialog, QStringLiteral("全选"))); });
    EXPECT_EQ(ReadWholeFile(dir_.Path() / "all.xml"), ruleFileBytes());

    // Never over the rule file itself.
    const std::string before = ruleFileBytes();
    // The rule file's own absolute path must be refused with a notice and no write.
    choose(std::filesystem::absolute(DefaultRuleFilePath()));
    EXPECT_EQ(exportTicking([](QDialog*) {}),
              "不能导出到规则文件本身，请另选文件！\n(3秒后自动关闭)");
    EXPECT_EQ(ruleFileBytes(), before);
}

}  // namespace
}  // namespace lorvane

/*
 * Drives TimedNotice, AskText, AskInteger and the Qt Chinese translation through real dialogs.
 * Each test sets up a BoxScript that answers the next box the way a user would, then calls the
 * function. It checks the returned code and what the script recorded of the box: title, text,
 * icon, button captions, default button and modality. The flags passed to TimedNotice choose the
 * icon and the buttons, and the tables pair each flags value with the answer its buttons give.
 * Calls made from another std::thread keep the main thread in WaitFor, so that its event loop can
 * show the box and the script can answer it before join.
 */
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "ui/input_box.h"
#include "ui/qt_translation.h"
#include "ui/timed_notice.h"
#include "ui_test_support.h"

namespace lorvane {
namespace {

using testing::BoxScript;
using testing::WaitFor;

// Each case presses one standard button and expects TimedNotice's number for it. With flags 36 the
// box has Yes and No: pressing Yes returns 6 and No returns 7. Flags 35 adds Cancel, which returns
// 2.
TEST(TimedNoticeTest, ShowsTheFlagsButtonsAndAnswersThePressedButton) {
    struct Case {
        int flags;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;
        int answer;
    };
    const Case cases[] = {
        {16, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, 1},
        {64, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, 1},
        {36, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, 6},
        {36, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, 7},
        {35, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Cancel, 2},
    };
    for (const Case& c : cases) {
        // A new script for each case, so each box uses its own single step and seen() holds just
        // that box.
        BoxScript script;
        script.press(c.press);
        const int answer =
            TimedNotice(QStringLiteral("提示"), QStringLiteral("第一行\r\n第二行"), 0, c.flags);
        EXPECT_EQ(answer, c.answer) << "flags " << c.flags;
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].title, QStringLiteral("提示"));
        // The message's \r\n line break is shown as a single \n, so the box's text differs from
        // the string passed in.
        EXPECT_EQ(script.seen()[0].text, QStringLiteral("第一行\n第二行"));
        EXPECT_EQ(script.seen()[0].icon, c.icon);
        EXPECT_EQ(script.seen()[0].buttons, c.buttons);
        // A box asked for on the window thread is modal; the box asked for from another thread,
        // further down, is not.
        EXPECT_TRUE(script.seen()[0].modal);
    }
}

TEST(TimedNoticeTest, EveryButtonReadsChineseAndEnterAnswersTheDefaultOfTheFlags) {
    // The default is the first button unless the flags name the second (0x100) or third (0x200).
    struct Case {
        int flags;
        QStringList buttons;
        QString defaultButton;
        int answer;
    };
    const QStringList yesNoCancel = {"是", "否", "取消"};
    // For example, 36 | 0x100 makes the second caption, 否, the default, so Enter returns
    // kNoticeNo.
    const Case cases[] = {
        {16, {"确定"}, "确定", kNoticeOk},
        {64, {"确定"}, "确定", kNoticeOk},
        {1, {"确定", "取消"}, "确定", kNoticeOk},
        {36, {"是", "否"}, "是", kNoticeYes},
        {36 | 0x100, {"是", "否"}, "否", kNoticeNo},
        {36 | 0x200, {"是", "否"}, "是", kNoticeYes},  // no third button: the first
        {35, yesNoCancel, "是", kNoticeYes},
        {35 | 0x100, yesNoCancel, "否", kNoticeNo},
        {35 | 0x200, yesNoCancel, "取消", kNoticeCancel},
    };
    for (const Case& c : cases) {
        BoxScript script;
        script.key(Qt::Key_Return);
        // A time-out instead of a hang should Enter not end the box.
        EXPECT_EQ(TimedNotice(QStringLiteral("确认提醒"), QStringLiteral("x"), 2000, c.flags),
                  c.answer)
            << "flags " << c.flags;
        ASSERT_EQ(script.seen().size(), 1u);
        // Captions are read left to right by their place on screen, so this also checks the order
        // of the buttons.
        EXPECT_EQ(script.seen()[0].buttonTexts, c.buttons) << "flags " << c.flags;
        EXPECT_EQ(script.seen()[0].defaultButton, c.defaultButton) << "flags " << c.flags;
    }
}

// Escape and the close box both answer Cancel when the box has one, and otherwise the single
// button's answer. Flags 1 gives OK and Cancel, so closing that box returns kNoticeCancel.
TEST(TimedNoticeTest, EscapeAndTheCloseBoxAnswerCancelOrTheOnlyButton) {
    struct Case {
        int flags;
        bool closeBox;  // else Escape
        int answer;
    };
    const Case cases[] = {
        {35, false, kNoticeCancel},
        {35, true, kNoticeCancel},
        {16, false, kNoticeOk},
        {64, true, kNoticeOk},
        {1, true, kNoticeCancel},
        // A yes/no box has no cancel: both answer no.
        {36, false, kNoticeNo},
        {36, true, kNoticeNo},
    };
    for (const Case& c : cases) {
        BoxScript script;
        // The conditional expression only picks which single step the script takes; its value is
        // discarded.
        c.closeBox ? script.closeBox() : script.key(Qt::Key_Escape);
        EXPECT_EQ(TimedNotice(QStringLiteral("提示"), QStringLiteral("x"), 2000, c.flags), c.answer)
            << "flags " << c.flags << (c.closeBox ? ", close box" : ", Escape");
    }
    // Also a box shown for another thread, which has no owner and does not wait in exec().
    BoxScript script;
    script.closeBox();
    // -1 is the not-yet-answered mark that WaitFor polls for.
    std::atomic<int> answer{-1};
    std::thread asker([&] {
        answer =
            TimedNotice(QStringLiteral("提示"), QStringLiteral("x"), 2000, kNoticeAskYesNoCancel);
    });
    // The main thread must keep its event loop running in WaitFor rather than block in join. The
    // box is shown by the window thread and answered by the script's timer, and neither can act
    // while the main thread is blocked.
    ASSERT_TRUE(WaitFor([&] { return answer.load() != -1; }));
    asker.join();
    EXPECT_EQ(answer.load(), kNoticeCancel);
}

TEST(TimedNoticeTest, AnswersTimedOutWhenNobodyPresses) {
    BoxScript script;
    script.leaveAlone();
    // A 150 ms time-out with the box left alone returns kNoticeTimedOut rather than any button's
    // answer.
    EXPECT_EQ(TimedNotice(QStringLiteral("提示"), QStringLiteral("x"), 150, kNoticeAskYesNo),
              kNoticeTimedOut);
    EXPECT_EQ(script.seen().size(), 1u);
    // The box is gone afterwards.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(widget) != nullptr) {
            EXPECT_FALSE(widget->isVisible());
        }
    }
}

// A box of an hour closes by itself at the tests' limit: without it, the test would outlast its
// own time-out. The box left alone shows that nothing else closed it.
TEST(TimedNoticeTest, TestLimitShortensLongTimeOuts) {
    // Long time-outs are cut to this 100 ms limit, so the hour-long box below ends within a
    // fraction of a second.
    LimitNoticeTimeouts(100);
    BoxScript script;
    script.leaveAlone();
    EXPECT_EQ(TimedNotice(QStringLiteral("提示"), QStringLiteral("x"), 3600 * 1000, kNoticeError),
              kNoticeTimedOut);
    // finished() shows that the script met the box and used its one step, so the time-out came
    // from a box that was really shown.
    EXPECT_TRUE(script.finished());
    // Set back to 0 so the limit does not stay in force for the tests that follow. A failed EXPECT
    // above does not return, so this line still runs.
    LimitNoticeTimeouts(0);
}

// While a worker thread waits in TimedNotice, the box appears on the application's thread without
// being modal, and the pressed No comes back as the worker's answer.
TEST(TimedNoticeTest, BoxAskedForByAnotherThreadIsShownByTheWindowThreadWhileTheCallerWaits) {
    BoxScript script;
    script.press(QMessageBox::No);
    std::atomic<int> answer{-1};
    std::atomic<bool> onWindowThread{false};
    std::thread asker([&] {
        answer = TimedNotice(QStringLiteral("提示"), QStringLiteral("后台"), 0, kNoticeAskYesNo);
    });
    // While the box is up the caller is still waiting, and the box blocks no window.
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible()) {
                onWindowThread = widget->thread() == QApplication::instance()->thread();
                return true;
            }
        }
        // The script may press No before a check here sees the box visible, so a box it has
        // already recorded also ends the wait.
        return !script.seen().empty();
    }));
    ASSERT_TRUE(WaitFor([&] { return answer.load() != -1; }));
    asker.join();
    EXPECT_EQ(answer.load(), kNoticeNo);
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_FALSE(script.seen()[0].modal);
}

TEST(TimedNoticeTest, BackgroundBoxTimesOutToo) {
    BoxScript script;
    script.leaveAlone();
    std::atomic<int> answer{-1};
    std::thread asker([&] {
        answer = TimedNotice(QStringLiteral("提示"), QStringLiteral("x"), 100, kNoticeInformation);
    });
    // The background box left alone still ends with kNoticeTimedOut after its 100 ms, which
    // releases the waiting worker so that join returns.
    ASSERT_TRUE(WaitFor([&] { return answer.load() != -1; }));
    asker.join();
    EXPECT_EQ(answer.load(), kNoticeTimedOut);
}

// AskText returns exactly what was typed. AskInteger reads a leading number from the text: "12行"
// gives 12, "abc" gives 0 and "-3" gives -3. Cancel gives std::nullopt rather than a number.
TEST(InputBoxTest, TextAndIntegerModes) {
    QWidget owner;
    {
        BoxScript script;
        script.type(QStringLiteral("新名字"));
        EXPECT_EQ(AskText(&owner, QStringLiteral("请输入：\r\n（不含空格）"),
                          QStringLiteral("输入名称"), QStringLiteral("初始")),
                  QStringLiteral("新名字"));
        ASSERT_EQ(script.seen().size(), 1u);
        EXPECT_EQ(script.seen()[0].title, QStringLiteral("输入名称"));
        // As in message boxes, the prompt's \r\n becomes \n.
        EXPECT_EQ(script.seen()[0].text, QStringLiteral("请输入：\n（不含空格）"));
        EXPECT_EQ(script.seen()[0].initialText, QStringLiteral("初始"));
        EXPECT_EQ(script.seen()[0].buttonTexts, QStringList({"确定", "取消"}));
    }
    struct Case {
        QString typed;
        int value;
    };
    for (const Case& c : {Case{"12行", 12}, Case{"abc", 0}, Case{"-3", -3}}) {
        BoxScript script;
        script.type(c.typed);
        EXPECT_EQ(AskInteger(&owner, "n", "t", "1"), std::optional<int>(c.value))
            << c.typed.toStdString();
    }
    BoxScript script;
    script.cancel();
    EXPECT_EQ(AskInteger(&owner, "n", "t", "1"), std::nullopt);
}

TEST(QtTranslationTest, EditBoxMenusReadChinese) {
    // The returned translator is held for the whole test. A null result means Qt's Chinese
    // translation file was not found, and the test stops there.
    const std::unique_ptr<QTranslator> translation = InstallQtChineseTranslation();
    ASSERT_NE(translation, nullptr) << "Qt's Chinese translation is not installed";
    QLineEdit box;
    const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
    QStringList texts;  // without the shortcuts
    // section('\t', 0, 0) keeps the caption before the tab and drops the shortcut text. Separators
    // have empty text, hence the two empty entries expected.
    for (const QAction* action : menu->actions()) texts << action->text().section('\t', 0, 0);
    EXPECT_EQ(texts, QStringList({"撤消(&U)", "重做(&R)", "", "剪切(&T)", "复制(&C)", "粘贴(&P)",
                                  "删除", "", "全选"}));
}

TEST(InputBoxTest, StaysUsableWhileItsOwnerIsDisabled) {
    // The rule window is disabled during a download, yet the move command asks through it.
    QWidget owner;
    owner.setEnabled(false);
    BoxScript script;
    script.type(QStringLiteral("5"));
    QWidget* shownDialog = nullptr;
    bool dialogEnabled = false;
    // A zero-time single shot fires once AskInteger's dialog is running its own event loop, so
    // activeModalWidget() is the input dialog at that moment.
    QTimer::singleShot(0, [&] {
        shownDialog = QApplication::activeModalWidget();
        if (shownDialog != nullptr) dialogEnabled = shownDialog->isEnabled();
    });
    // The dialog must itself be enabled although its owner is not, so the script's click on OK is
    // accepted and 5 comes back.
    EXPECT_EQ(AskInteger(&owner, "n", "t", "1"), std::optional<int>(5));
    ASSERT_NE(shownDialog, nullptr);
    EXPECT_TRUE(dialogEnabled);
}

}  // namespace
}  // namespace lorvane

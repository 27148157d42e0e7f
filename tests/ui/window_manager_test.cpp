// What only shows under a window manager that frames the windows (run by with_window_manager.sh,
// on a screen of 1366×768).
#include <QPushButton>

#include "ui/chapter_list_view.h"
#include "ui/rule_workbench.h"
#include "ui/screen_fit.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::WaitFor;
using testing::WindowTest;

// Tests here need a window manager that draws frames: openFramed opens the main window and each
// test skips when no frame appears, then checks where the rule window and workbench land against
// the main window's frame and the screen's available area. The window manager places and frames
// windows on its own time, so each check polls with WaitFor rather than reading geometry once.
// text() formats rectangles for failure messages.
class WindowManagerTest : public WindowTest {
  protected:
    // Opens the main window; false when no window manager frames it.
    bool openFramed() {
        // The frame differs from the plain geometry only after the window manager has taken the
        // window on.
        open();
        // The frame comes once the window manager has taken the window on.
        return WaitFor([this] { return mainWindow().frameGeometry() != mainWindow().geometry(); },
                       10000);
    }
    void showRules() {
        click(controls().ruleToggleButton);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&rules()));
    }
    QRect area() { return AvailableArea(&mainWindow()); }
    static std::string text(const QRect& rect) {
        return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
               std::to_string(rect.width()) + "x" + std::to_string(rect.height());
    }
};

TEST_F(WindowManagerTest, RuleWindowFirstShownIsDockedBesideTheMainWindowsFrame) {
    if (!openFramed()) GTEST_SKIP() << "no window manager frames the windows";
    showRules();
    const QRect main = mainWindow().frameGeometry();
    // The rule frame docks 5 pixels right of the main frame and 40 below its top; e.g. a main
    // frame at 100,50 of width 700 docks it at 805,90.
    const QPoint docked(main.x() + main.width() + 5, main.y() + 40);
    EXPECT_TRUE(WaitFor([&] { return rules().frameGeometry().topLeft() == docked; }))
        << "frame at " << text(rules().frameGeometry()) << ", docked is " << docked.x() << ","
        << docked.y();
}

TEST_F(WindowManagerTest, WithoutRoomOnTheRightTheRuleWindowDocksOnTheLeft) {
    if (!openFramed()) GTEST_SKIP() << "no window manager frames the windows";
    mainWindow().move(620, 50);
    // The move goes through the window manager, so the test waits until the frame really sits at x
    // 620.
    ASSERT_TRUE(WaitFor([this] { return mainWindow().frameGeometry().x() == 620; }));
    showRules();
    const QRect main = mainWindow().frameGeometry();
    EXPECT_TRUE(WaitFor([&] {
        const QRect frame = rules().frameGeometry();
        // Docked on the left, the rule frame ends 5 pixels short of the main frame's left edge, at
        // the same 40-pixel drop.
        return frame.topLeft() == QPoint(main.x() - 5 - frame.width(), main.y() + 40);
    })) << "frame at "
        << text(rules().frameGeometry()) << ", main at " << text(main);
}

TEST_F(WindowManagerTest, MaximisedTheListTakesTheScreenAndTheRuleWindowStaysOnIt) {
    if (!openFramed()) GTEST_SKIP() << "no window manager frames the windows";
    mainWindow().showMaximized();
    // Openbox may leave a border of a pixel around a maximised window.
    ASSERT_TRUE(WaitFor([this] { return mainWindow().width() >= area().width() - 2; }))
        << text(mainWindow().frameGeometry()) << " on " << text(area());
    // The list takes the room; the button column keeps to the right edge.
    const QRect list = controls().chapterList->geometry();
    // The list grows by the window's excess over 700×527; e.g. a window 1366 wide gives a list 480
    // + 666 = 1146 wide.
    EXPECT_EQ(list.width(), 480 + mainWindow().width() - 700);
    EXPECT_EQ(list.height(), 312 + mainWindow().height() - 527);
    // The fetch button's right edge stays 30 pixels inside the window's right edge.
    EXPECT_EQ(controls().fetchButton->geometry().right(), mainWindow().width() - 1 - 30);
    showRules();
    EXPECT_TRUE(WaitFor([&] { return area().contains(rules().frameGeometry()); }))
        << text(rules().frameGeometry()) << " on " << text(area());
}

TEST_F(WindowManagerTest, TheWorkbenchOpensWhollyOnTheScreen) {
    if (!openFramed()) GTEST_SKIP() << "no window manager frames the windows";
    mainWindow().move(300, 200);
    ASSERT_TRUE(WaitFor([this] { return mainWindow().frameGeometry().y() == 200; }));
    controls().addressBox->setText(QStringLiteral("http://127.0.0.1:9/book/"));
    click(rules().findChild<QPushButton*>(QStringLiteral("按钮_规则工作台")));
    RuleWorkbench& workbench = *mainWindow().ruleWorkbench();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&workbench));
    // Only a framed workbench counts, and its whole frame must lie within the available area.
    EXPECT_TRUE(WaitFor([&] {
        return workbench.frameGeometry() != workbench.geometry() &&
               area().contains(workbench.frameGeometry());
    })) << text(workbench.frameGeometry())
        << " on " << text(area());
}

}  // namespace
}  // namespace lorvane

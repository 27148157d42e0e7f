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

class WindowManagerTest : public WindowTest {
  protected:
    // Opens the main window; false when no window manager frames it.
    bool OpenFramed() {
        Open();
        // The frame comes once the window manager has taken the window on.
        return WaitFor([this] { return Main().frameGeometry() != Main().geometry(); }, 10000);
    }
    void ShowRules() {
        Click(Controls().ruleToggleButton);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Rules()));
    }
    QRect Area() { return AvailableArea(&Main()); }
    static std::string Text(const QRect& rect) {
        return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
               std::to_string(rect.width()) + "x" + std::to_string(rect.height());
    }
};

TEST_F(WindowManagerTest, RuleWindowFirstShownIsDockedBesideTheMainWindowsFrame) {
    if (!OpenFramed()) GTEST_SKIP() << "no window manager frames the windows";
    ShowRules();
    const QRect main = Main().frameGeometry();
    const QPoint docked(main.x() + main.width() + 5, main.y() + 40);
    EXPECT_TRUE(WaitFor([&] { return Rules().frameGeometry().topLeft() == docked; }))
        << "frame at " << Text(Rules().frameGeometry()) << ", docked is " << docked.x() << ","
        << docked.y();
}

TEST_F(WindowManagerTest, WithoutRoomOnTheRightTheRuleWindowDocksOnTheLeft) {
    if (!OpenFramed()) GTEST_SKIP() << "no window manager frames the windows";
    Main().move(620, 50);
    ASSERT_TRUE(WaitFor([this] { return Main().frameGeometry().x() == 620; }));
    ShowRules();
    const QRect main = Main().frameGeometry();
    EXPECT_TRUE(WaitFor([&] {
        const QRect rules = Rules().frameGeometry();
        return rules.topLeft() == QPoint(main.x() - 5 - rules.width(), main.y() + 40);
    })) << "frame at "
        << Text(Rules().frameGeometry()) << ", main at " << Text(main);
}

TEST_F(WindowManagerTest, MaximisedTheListTakesTheScreenAndTheRuleWindowStaysOnIt) {
    if (!OpenFramed()) GTEST_SKIP() << "no window manager frames the windows";
    Main().showMaximized();
    // Openbox may leave a border of a pixel around a maximised window.
    ASSERT_TRUE(WaitFor([this] { return Main().width() >= Area().width() - 2; }))
        << Text(Main().frameGeometry()) << " on " << Text(Area());
    // The list takes the room; the button column keeps to the right edge.
    const QRect list = Controls().chapterList->geometry();
    EXPECT_EQ(list.width(), 480 + Main().width() - 700);
    EXPECT_EQ(list.height(), 312 + Main().height() - 527);
    EXPECT_EQ(Controls().fetchButton->geometry().right(), Main().width() - 1 - 30);
    ShowRules();
    EXPECT_TRUE(WaitFor([&] { return Area().contains(Rules().frameGeometry()); }))
        << Text(Rules().frameGeometry()) << " on " << Text(Area());
}

TEST_F(WindowManagerTest, TheWorkbenchOpensWhollyOnTheScreen) {
    if (!OpenFramed()) GTEST_SKIP() << "no window manager frames the windows";
    Main().move(300, 200);
    ASSERT_TRUE(WaitFor([this] { return Main().frameGeometry().y() == 200; }));
    Controls().addressBox->setText(QStringLiteral("http://127.0.0.1:9/book/"));
    Click(Rules().findChild<QPushButton*>(QStringLiteral("按钮_规则工作台")));
    RuleWorkbench& workbench = *Main().ruleWorkbench();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&workbench));
    EXPECT_TRUE(WaitFor([&] {
        return workbench.frameGeometry() != workbench.geometry() &&
               Area().contains(workbench.frameGeometry());
    })) << Text(workbench.frameGeometry())
        << " on " << Text(Area());
}

}  // namespace
}  // namespace lorvane

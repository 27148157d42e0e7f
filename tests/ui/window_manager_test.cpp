// What only shows under a window manager that frames the windows (run by with_window_manager.sh).
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::WaitFor;
using testing::WindowTest;

class WindowManagerTest : public WindowTest {};

TEST_F(WindowManagerTest, RuleWindowFirstShownIsDockedBesideTheMainWindowsFrame) {
    Open();
    // The frame comes once the window manager has taken the window on.
    if (!WaitFor([this] { return Main().frameGeometry() != Main().geometry(); }, 10000)) {
        GTEST_SKIP() << "no window manager frames the windows";
    }
    Click(Controls().ruleToggleButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Rules()));
    const QRect main = Main().frameGeometry();
    const QPoint docked(main.x() + main.width() + 5, main.y() + 40);
    EXPECT_TRUE(WaitFor([&] { return Rules().frameGeometry().topLeft() == docked; }))
        << "frame at " << Rules().frameGeometry().x() << "," << Rules().frameGeometry().y()
        << ", docked is " << docked.x() << "," << docked.y();
}

}  // namespace
}  // namespace lorvane

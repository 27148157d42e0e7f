// The keys a reader presses: Enter in the address box and on buttons, Tab through the way of a
// download, Escape on the workbench.
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>

#include "support/chapter_pages.h"
#include "support/test_site.h"
#include "ui/chapter_list_model.h"
#include "ui/chapter_list_view.h"
#include "ui/rule_workbench.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::BoxScript;
using testing::WaitFor;
using testing::WindowTest;

// Opens the main window and limits how long an unanswered notice stays up. It then makes the
// window active and asserts that it is, because QTest key clicks only work as a user's would when
// the window holds focus.
class KeyboardTest : public WindowTest {
  protected:
    void SetUp() override {
        open();
        LimitNoticeTimeouts(2000);
        mainWindow().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow()));
    }
};

// Fills in the title and list patterns so that the fetch started by Return can build rows. That
// gives three rows from the page served at /book/, made from ids 1 to 3.
TEST_F(KeyboardTest, EnterInTheAddressBoxFetchesTheList) {
    testing::TestSite site;
    site.Serve("/book/",
               testing::Page(testing::ChapterListPage("Book", Gbk("某人"), testing::Ids(1, 3))));
    controls().addressBox->setText(QString::fromStdString(site.Address("/book/")));
    rules().fieldBox(RuleField::kTitlePattern)->setText("<h1>(.*?)</h1>");
    rules().fieldBox(RuleField::kListPattern)->setText("<dd><a href=\"(.*?)\">(.*?)</a></dd>");

    // The spy is attached before the key press so that an end signal sent during the fetch is not
    // missed.
    QSignalSpy ended(&mainWindow(), &MainWindow::chapterListFetchEnded);
    // Prepares an Ok press for a message box that the fetch may raise. Without it, a box would
    // wait for its time limit.
    BoxScript notice;
    notice.press(QMessageBox::Ok);
    controls().addressBox->setFocus();
    QTest::keyClick(controls().addressBox, Qt::Key_Return);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(mainWindow().chapterModel()->rowCount(), 3);
    // One hit shows that the single Return started exactly one request for the list.
    EXPECT_EQ(site.Hits("/book/"), 1);

    // Not while a download owns the list.
    mainWindow().setDownloading(true);
    QTest::keyClick(controls().addressBox, Qt::Key_Return);
    EXPECT_FALSE(mainWindow().fetching());
    mainWindow().setDownloading(false);
}

// The toggle shows the rule panel on the first press and hides it on the second. Each of the two
// Enter keys therefore shows up as a change of visibility.
TEST_F(KeyboardTest, EnterPressesTheFocusedButton) {
    QPushButton* toggle = controls().ruleToggleButton;
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_TRUE(rules().isVisible());
    QTest::keyClick(toggle, Qt::Key_Enter);  // the keypad's
    EXPECT_FALSE(rules().isVisible());
}

// A disabled button is skipped by Tab, so the download button is enabled by hand. The focus widget
// after each of three presses is then compared with the expected order of stops.
TEST_F(KeyboardTest, TabGoesFromTheAddressToFetchListAndDownload) {
    controls().downloadButton->setEnabled(true);  // as after a fetch
    controls().addressBox->setFocus();
    std::vector<QWidget*> stops;
    for (int press = 0; press < 3; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(stops, (std::vector<QWidget*>{controls().fetchButton, controls().chapterList,
                                            controls().downloadButton}));
}

// The workbench is opened through the rule panel's button for the address in the box. The test
// waits for idle() so that its own loading is over before Escape is sent.
TEST_F(KeyboardTest, EscapeClosesTheWorkbench) {
    controls().addressBox->setText(QStringLiteral("http://127.0.0.1:9/book/"));
    click(rules().findChild<QPushButton*>(QStringLiteral("按钮_规则工作台")));
    RuleWorkbench* workbench = mainWindow().ruleWorkbench();
    ASSERT_NE(workbench, nullptr);
    ASSERT_TRUE(WaitFor([&] { return workbench->idle(); }, 10000));
    workbench->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == workbench; }));
    // Wherever the focus is inside it.
    workbench->findChild<QPushButton*>(QStringLiteral("按钮_重新获取"))->setFocus();
    // The key goes to the focused child button and not to the workbench itself, so Escape must act
    // from inside.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !workbench->isVisible(); }));
}

}  // namespace
}  // namespace lorvane

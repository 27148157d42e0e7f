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

class KeyboardTest : public WindowTest {
  protected:
    void SetUp() override {
        Open();
        LimitNoticeTimeouts(2000);
        Main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    }
};

TEST_F(KeyboardTest, EnterInTheAddressBoxFetchesTheList) {
    testing::TestSite site;
    std::string list = "<h1>Book</h1>";
    for (int number = 1; number <= 3; ++number) {
        list += "<dd><a href=\"" + std::to_string(number) + ".html\">" +
                testing::ChapterTitle(number) + "</a></dd>";
    }
    site.Serve("/book/", testing::Page(list));
    Controls().addressBox->setText(QString::fromStdString(site.Address("/book/")));
    Rules().fieldBox(RuleField::kTitlePattern)->setText("<h1>(.*?)</h1>");
    Rules().fieldBox(RuleField::kListPattern)->setText("<dd><a href=\"(.*?)\">(.*?)</a></dd>");

    QSignalSpy ended(&Main(), &MainWindow::chapterListFetchEnded);
    BoxScript notice;
    notice.Press(QMessageBox::Ok);
    Controls().addressBox->setFocus();
    QTest::keyClick(Controls().addressBox, Qt::Key_Return);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(Main().chapterModel()->rowCount(), 3);
    EXPECT_EQ(site.Hits("/book/"), 1);

    // Not while a download owns the list.
    Main().setDownloading(true);
    QTest::keyClick(Controls().addressBox, Qt::Key_Return);
    EXPECT_FALSE(Main().fetching());
    Main().setDownloading(false);
}

TEST_F(KeyboardTest, EnterPressesTheFocusedButton) {
    QPushButton* toggle = Controls().ruleToggleButton;
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_TRUE(Rules().isVisible());
    QTest::keyClick(toggle, Qt::Key_Enter);  // the keypad's
    EXPECT_FALSE(Rules().isVisible());
}

TEST_F(KeyboardTest, TabGoesFromTheAddressToFetchListAndDownload) {
    Controls().downloadButton->setEnabled(true);  // as after a fetch
    Controls().addressBox->setFocus();
    std::vector<QWidget*> stops;
    for (int press = 0; press < 3; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(stops, (std::vector<QWidget*>{Controls().fetchButton, Controls().chapterList,
                                            Controls().downloadButton}));
}

TEST_F(KeyboardTest, EscapeClosesTheWorkbench) {
    Controls().addressBox->setText(QStringLiteral("http://127.0.0.1:9/book/"));
    Click(Rules().findChild<QPushButton*>(QStringLiteral("按钮_规则工作台")));
    RuleWorkbench* workbench = Main().ruleWorkbench();
    ASSERT_NE(workbench, nullptr);
    ASSERT_TRUE(WaitFor([&] { return workbench->idle(); }, 10000));
    workbench->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == workbench; }));
    // Wherever the focus is inside it.
    workbench->findChild<QPushButton*>(QStringLiteral("按钮_重新获取"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !workbench->isVisible(); }));
}

}  // namespace
}  // namespace lorvane

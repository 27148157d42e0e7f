// The windows on a laptop's screen (the tests' offscreen screen is 1366×768): the main window
// grown, the rule window docked where there is room, the workbench and the file dialogs within
// the screen, and long patterns shown whole.
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPushButton>
#include <QToolTip>
#include <QTreeView>

#include "support/test_site.h"
#include "ui/chapter_list_model.h"
#include "ui/chapter_list_view.h"
#include "ui/control_factory.h"
#include "ui/rule_workbench.h"
#include "ui/screen_fit.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::StepScript;
using testing::WaitFor;
using testing::WindowTest;

// Adds helpers to WindowTest: finding the main window's own controls, resizing the window and
// waiting for the result, reading the screen's available area, and opening the rule workbench.
class WindowFitTest : public WindowTest {
  protected:
    // The main window's own control of that name (the rule window has labels of the same names).
    QWidget* control(const char* name) {
        // Searches by object name and takes the first match whose top-level window is the main
        // window. With no match it records a failure and returns the main window, so the test goes
        // on without a null pointer.
        for (QWidget* widget : mainWindow().findChildren<QWidget*>(QString::fromUtf8(name))) {
            if (widget->window() == &mainWindow()) return widget;
        }
        ADD_FAILURE() << name;
        return &mainWindow();
    }
    void resizeTo(QSize size) {
        mainWindow().resize(size);
        // The new size takes effect through the window system, so it is checked only once WaitFor
        // sees it.
        ASSERT_TRUE(WaitFor([&] { return mainWindow().size() == size; }));
    }
    QRect area() { return AvailableArea(&mainWindow()); }
    RuleWorkbench& openWorkbench() {
        // A refused connection: the workbench's first fetch ends at once.
        controls().addressBox->setText(QStringLiteral("http://127.0.0.1:9/book/"));
        click(rules().findChild<QPushButton*>(QStringLiteral("按钮_规则工作台")));
        RuleWorkbench& workbench = *mainWindow().ruleWorkbench();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&workbench));
        // Waits up to 10 s for the workbench to settle after its failed fetch, so later checks see
        // its final layout.
        EXPECT_TRUE(WaitFor([&] { return workbench.idle(); }, 10000));
        return workbench;
    }
};

TEST_F(WindowFitTest, AGrownWindowGivesTheChapterListTheRoomAndTheDesignedSizeStaysExact) {
    open();
    EXPECT_EQ(mainWindow().minimumSize(), QSize(700, 527));
    // From the 700×527 minimum, growing by 300×150 shifts the button column right by 300 (x 520 to
    // 820). It moves the group boxes under the list down by 150 (y 380 to 530) and grows the list
    // from 480×312 to 780×462.
    resizeTo(QSize(1000, 677));  // 300 wider, 150 taller
    struct Place {
        const char* name;
        QRect place;
    };
    const Place grown[] = {
        {"编辑框_章节列表网址", {101, 8, 692, 20}},
        {"标签4", {21, 31, 764, 25}},
        {"超级列表框1", {13, 61, 780, 462}},
        {"分组框1", {14, 530, 402, 112}},
        {"分组框5", {419, 530, 72, 112}},
        {"按钮_选择规则", {820, 9, 150, 32}},
        {"按钮_获取章节标题", {820, 53, 150, 32}},
        {"分组框4", {802, 96, 184, 120}},
        {"分组框2", {803, 220, 184, 163}},
        {"选择框_EPUB", {822, 534, 150, 16}},
        {"按钮_合并", {820, 550, 150, 32}},
        {"按钮_退出", {820, 593, 150, 32}},
        {"标签_同站并发", {820, 635, 90, 24}},
        {"数值框_同站并发", {912, 635, 58, 24}},
        {"标签1", {13, 5, 80, 24}},
    };
    for (const Place& p : grown) EXPECT_EQ(control(p.name)->geometry(), p.place) << p.name;
    QHeaderView* heading = controls().chapterList->header();
    // All 300 extra pixels go to the title column, 300 to 600, while the status column stays at
    // 80.
    EXPECT_EQ(heading->sectionSize(ChapterListModel::kTitleColumn), 600);
    EXPECT_EQ(heading->sectionSize(ChapterListModel::kStatusColumn), 80);

    // Shrinking back must restore the designed places exactly, showing that growing and shrinking
    // lose no pixel.
    resizeTo(QSize(700, 527));
    EXPECT_EQ(control("超级列表框1")->geometry(), QRect(13, 61, 480, 312));
    EXPECT_EQ(control("分组框1")->geometry(), QRect(14, 380, 402, 112));
    EXPECT_EQ(control("按钮_获取章节标题")->geometry(), QRect(520, 53, 150, 32));
    EXPECT_EQ(control("按钮_退出")->geometry(), QRect(520, 443, 150, 32));
    EXPECT_EQ(heading->sectionSize(ChapterListModel::kTitleColumn), 300);
}

TEST_F(WindowFitTest, TheRuleWindowDocksWhereTheScreenHasRoom) {
    open();
    click(controls().ruleToggleButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rules()));
    const auto docked = [this] { return rules().frameGeometry(); };
    QRect main = mainWindow().frameGeometry();
    // With room on the right, the rule window's frame sits 5 pixels right of the main window's
    // frame and 40 pixels lower.
    EXPECT_EQ(docked().topLeft(), QPoint(main.x() + main.width() + 5, main.y() + 40));

    // No room on the right: on the left, as far from the main window.
    mainWindow().move(600, 60);
    ASSERT_TRUE(
        WaitFor([this] { return mainWindow().frameGeometry().topLeft() == QPoint(600, 60); }));
    main = mainWindow().frameGeometry();
    EXPECT_TRUE(WaitFor([&] {
        // On the left the same gap holds: x is the main window's x minus 5 minus the rule window's
        // width, still 40 pixels lower.
        return docked().topLeft() == QPoint(main.x() - 5 - docked().width(), main.y() + 40);
    })) << docked().x()
        << "," << docked().y();

    // Room on neither side: over the main window's list, clear of its column of buttons.
    mainWindow().showMaximized();
    ASSERT_TRUE(WaitFor([this] { return mainWindow().width() >= area().width() - 10; }));
    // The column of buttons is taken to start 18 pixels left of the fetch button. The rule
    // window's right edge plus the 5-pixel gap must land exactly there, while the window stays
    // inside the available area.
    const int buttons = controls().fetchButton->mapToGlobal(QPoint(0, 0)).x() - 18;
    EXPECT_TRUE(WaitFor([&] {
        return area().contains(docked()) && docked().x() + docked().width() + 5 == buttons;
    })) << docked().x()
        << "," << docked().y() << " " << docked().width();
}

TEST_F(WindowFitTest, TheWorkbenchOpensOnTheScreenAndCanBeResized) {
    open();
    mainWindow().move(200, 200);  // so low that a workbench 560 high below it would run off
    RuleWorkbench& workbench = openWorkbench();
    // The whole frame, title bar included, must lie within the available area, while the size
    // stays the designed 620×560.
    EXPECT_TRUE(area().contains(workbench.frameGeometry()))
        << workbench.frameGeometry().y() << " + " << workbench.frameGeometry().height();
    EXPECT_EQ(workbench.size(), QSize(620, 560));
    // A minimum size hint of at most 400 in height lets the workbench shrink to 420, which the
    // resize below confirms.
    EXPECT_LE(workbench.minimumSizeHint().height(), 400);
    workbench.resize(500, 420);
    EXPECT_TRUE(WaitFor([&] { return workbench.size() == QSize(500, 420); }));
}

TEST_F(WindowFitTest, ALongPatternShowsWholeInTheBoxsTip) {
    open();
    QLineEdit* box = rules().fieldBox(RuleField::kListPattern);
    box->setText(QStringLiteral("<dd>"));
    // A text short enough to show whole gets no tip.
    EXPECT_EQ(WholeTextTipOf(box), "");

    // The pattern holds quotes, angle brackets and &, so the tip has to show it HTML-escaped for
    // it to read as written.
    const QString pattern = QStringLiteral(
        "<dd><a href=\"(/book/\\d+/\\d+\\.html)\" title=\"[^\"]*\">(第.*?章[^<]*)"
        "</a></dd>\\s*<dd class=\"new & hot\">");
    box->setText(pattern);
    const QString tip = WholeTextTipOf(box);
    QString shown = tip;
    // The tip breaks the long line by inserting <br>; removing those must give back the escaped
    // pattern.
    shown.remove(QStringLiteral("<br>"));
    EXPECT_TRUE(shown.contains(pattern.toHtmlEscaped())) << tip.toStdString();
    EXPECT_GT(tip.count(QStringLiteral("<br>")), 0);  // in lines, not one line across the screen

    // Hovering over the box shows it.
    click(controls().ruleToggleButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rules()));
    const QPoint at = box->rect().center();
    // A ToolTip help event at the box's centre, with the matching global position, stands in for
    // the mouse resting there.
    QHelpEvent hover(QEvent::ToolTip, at, box->mapToGlobal(at));
    QApplication::sendEvent(box, &hover);
    EXPECT_TRUE(WaitFor([] { return QToolTip::isVisible(); }));
    // The tip shown on hover is the same text that WholeTextTipOf gives.
    EXPECT_EQ(QToolTip::text(), tip);
    QToolTip::hideText();
}

TEST_F(WindowFitTest, TheOpenFileDialogShowsItsColumnsWhole) {
    open();
    for (const char* name : {"第一百二十三章 风起云涌之时.html", "目录.htm", "list.txt"}) {
        // A long Chinese name and six-digit sizes make the name and size columns need real width.
        WriteFileAtomically(name, std::string(123456, 'x'));
    }
    RuleWorkbench& workbench = openWorkbench();
    QFileDialog* seen = nullptr;  // gone once answered
    QString title;
    QRect frame;
    bool whole = false;
    QString widths;
    StepScript script;
    // Waits until the active modal widget is a file dialog whose list holds at least the three
    // files, since the list may still be empty when the dialog first appears.
    script.when(
        [&] {
            seen = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* files = seen ? seen->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
            return files != nullptr && files->model()->rowCount(files->rootIndex()) >= 3;
        },
        [&] {
            auto* files = seen->findChild<QTreeView*>(QStringLiteral("treeView"));
            QHeaderView* header = files->header();
            whole = true;
            for (int column = 0; column < header->count(); ++column) {
                if (header->isSectionHidden(column)) continue;
                // A column counts as whole when its width reaches both its header's size hint and
                // the widest cell's. widths records width/needed for each column for the failure
                // message.
                const int needed =
                    std::max(header->sectionSizeHint(column),
                             static_cast<QAbstractItemView*>(files)->sizeHintForColumn(column));
                widths += QStringLiteral("%1/%2 ").arg(header->sectionSize(column)).arg(needed);
                whole = whole && header->sectionSize(column) >= needed;
            }
            title = seen->windowTitle();
            frame = seen->frameGeometry();
            // Rejecting ends the dialog, so the click below returns.
            seen->reject();
        });
    // The click returns only once the dialog has closed; meanwhile StepScript's timer runs the
    // step from inside the dialog's event loop.
    click(workbench.findChild<QPushButton*>(QStringLiteral("按钮_打开文件")));
    // A finished script shows the dialog was met and measured; otherwise the values below would
    // still be those set above.
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(title, "打开保存的章节目录页");
    EXPECT_TRUE(whole) << "column widths / needed: " << widths.toStdString();
    EXPECT_TRUE(area().contains(frame));
}

}  // namespace
}  // namespace lorvane

/*
 * Drives the main window and the chapter list through Qt and checks what a user would see. It
 * covers each control's parent, geometry, enabled and visible state and text right after open(),
 * and the rule window's controls. It also checks how the download state switches buttons, that the
 * download shutdown runs while the rule window still exists, and that both the exit button and the
 * close box end the event loop. The MainWindowTest cases call the WindowTest fixture's open()
 * first and reset window_ to destroy the window. The ChapterListTest cases stand alone, pairing a
 * ChapterListModel with a ChapterListView fed rows built by Row.
 */
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>
#include <thread>

#include "core/text/gbk_text.h"
#include "ui/chapter_list_model.h"
#include "ui/chapter_list_view.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::WindowTest;

// Adds nothing to WindowTest; it only gives these cases their own suite name.
class MainWindowTest : public WindowTest {};

TEST_F(MainWindowTest, ControlsStartWithTheirTextsPlacesAndStates) {
    open();
    EXPECT_EQ(mainWindow().windowTitle(), "Lorvane V1.4.9.2 By：Tamsel");
    EXPECT_EQ(mainWindow().geometry(), QRect(50, 50, 700, 527));
    // One expected control: the object name to look up, the expected parent's object name, the
    // text read from whichever widget kind it is, the geometry and the two state flags.
    struct Control {
        const char* name;
        const char* parent;  // the group box it sits in, or "" for the window
        QString text;
        QRect place;
        bool enabled;
        bool visible;
    };
    // Geometry is relative to the parent, so a control inside a group box is placed from that
    // box's corner: 按钮_全选 at (7, 25) sits inside 分组框1, which itself sits at (14, 380) in the
    // window.
    const Control expectedControls[] = {
        {"标签1", "", "章节列表网址：", {13, 5, 80, 24}, true, true},
        {"编辑框_章节列表网址",
         "",
         QString::fromUtf8(kSampleChapterListAddress),
         {101, 8, 392, 20},
         true,
         true},
        {"标签4", "", "已找到此网站的下载规则，可直接点击下载", {21, 31, 464, 25}, true, true},
        {"超级列表框1", "", "", {13, 61, 480, 312}, true, true},
        {"编辑框_相对网址", "", "", {112, 208, 288, 20}, true, false},
        {"互联网浏览器1", "", "", {112, 152, 56, 48}, false, false},
        {"分组框1", "", "选择", {14, 380, 402, 112}, true, true},
        {"按钮_全选", "分组框1", "全选", {7, 25, 50, 30}, true, true},
        {"按钮_反选", "分组框1", "反选", {7, 63, 50, 30}, true, true},
        {"分组框3", "分组框1", "", {63, 13, 335, 87}, true, true},
        {"标签2", "分组框3", "从第", {8, 19, 24, 30}, true, true},
        {"编辑框_首行", "分组框3", "1", {36, 22, 40, 24}, true, true},
        {"标签7", "分组框3", "行起，间隔", {80, 22, 75, 24}, true, true},
        {"编辑框_间隔", "分组框3", "4", {143, 22, 40, 24}, true, true},
        {"标签8", "分组框3", "行选中，", {186, 22, 46, 24}, true, true},
        {"标签3", "分组框3", "直到", {231, 19, 24, 30}, true, true},
        {"编辑框_尾行", "分组框3", "9999", {259, 22, 40, 24}, true, true},
        {"标签9", "分组框3", "行止", {303, 22, 25, 24}, true, true},
        {"按钮_间选", "分组框3", "等间选中", {22, 51, 80, 30}, true, true},
        {"按钮_取消选择", "分组框3", "选中部分反选", {115, 50, 90, 30}, true, true},
        {"按钮_删除选择", "分组框3", "删除选中部分", {222, 50, 90, 30}, true, true},
        {"分组框5", "", "移动", {419, 380, 72, 112}, true, true},
        {"按钮_上移", "分组框5", "上移", {8, 20, 50, 30}, true, true},
        {"按钮_下移", "分组框5", "下移", {8, 61, 50, 30}, true, true},
        {"按钮_选择规则", "", "规则设定>>>>", {520, 9, 150, 32}, true, true},
        {"按钮_获取章节标题", "", "获取章节标题", {520, 53, 150, 32}, true, true},
        {"分组框4", "", "作品信息", {502, 96, 184, 120}, true, true},
        {"标签5", "分组框4", "书名：", {8, 27, 38, 24}, true, true},
        {"标签_书名", "分组框4", "", {43, 20, 134, 39}, true, true},
        {"标签6", "分组框4", "作者：", {8, 75, 38, 24}, true, true},
        {"标签_作者", "分组框4", "", {43, 68, 134, 39}, true, true},
        {"分组框2", "", "", {503, 220, 184, 163}, true, true},
        {"按钮_下载章节内容", "分组框2", "下载章节内容", {16, 13, 151, 32}, false, true},
        {"按钮_暂停继续", "分组框2", "暂停", {16, 55, 72, 32}, false, true},
        {"按钮_停止", "分组框2", "停止", {95, 55, 72, 32}, false, true},
        {"选择框_合并", "分组框2", "下载完成自动合并", {10, 91, 143, 33}, true, true},
        {"选择框_页面抓取",
         "分组框2",
         "通过浏览网页抓取页面文字\n(仅测试，获取动态页文字)",
         {10, 120, 167, 40},
         true,
         true},
        {"选择框_EPUB", "", "同时生成EPUB", {522, 384, 150, 16}, true, true},
        {"按钮_合并", "", "合并全本", {520, 400, 150, 32}, false, true},
        {"按钮_退出", "", "退出软件", {520, 443, 150, 32}, true, true},
    };
    for (const Control& c : expectedControls) {
        SCOPED_TRACE(c.name);
        // findChildren searches the whole subtree, so controls nested two group boxes deep, such
        // as those in 分组框3, are found by name alone.
        QList<QWidget*> found = mainWindow().findChildren<QWidget*>(QString::fromUtf8(c.name));
        // The rule window has labels of the same names.
        found.removeIf([this](QWidget* widget) { return widget->window() != &mainWindow(); });
        // A missing or duplicated name fails here, and because this is an ASSERT it ends the whole
        // test rather than only this entry.
        ASSERT_EQ(found.size(), 1);
        QWidget* widget = found[0];
        const QString parent = QString::fromUtf8(c.parent);
        // An empty parent in the table means the control sits directly on the window, whose object
        // name is expected to be MainWindow.
        EXPECT_EQ(widget->parentWidget()->objectName(), parent.isEmpty() ? "MainWindow" : parent);
        EXPECT_EQ(widget->geometry(), c.place);
        EXPECT_EQ(widget->isEnabled(), c.enabled);
        // isVisible is true only when the widget and every ancestor up to its window are shown, so
        // the visible entries rely on open() having shown the main window.
        EXPECT_EQ(widget->isVisible(), c.visible);
        // The four casts name disjoint Qt classes, so at most one branch sets the text; any other
        // widget kind keeps it empty, which is what its table entry expects.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
        if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
        EXPECT_EQ(text, c.text);
    }
    EXPECT_TRUE(controls().autoMergeBox->isChecked());
    // The sample address selects 易读, which reads its chapters without the browser.
    EXPECT_FALSE(controls().pageCaptureBox->isChecked());
    // The browser control must be a real QWebEngineView even though it starts hidden and disabled.
    EXPECT_NE(qobject_cast<QWebEngineView*>(controls().browser), nullptr);
}

// Every control here is expected directly on the rule window, and only labels and buttons have
// their text compared; the edit boxes' empty text entries are never checked.
TEST_F(MainWindowTest, RuleWindowControlsStartWithTheirTextsAndPlaces) {
    open();
    struct Control {
        const char* name;
        QString text;
        QRect place;
    };
    const Control expectedControls[] = {
        {"列表框1", "", {8, 12, 128, 278}},
        {"标签_网址", "网址", {141, 12, 32, 24}},
        {"编辑框_网址", "", {176, 13, 218, 20}},
        {"标签2", "章节列表\n正则表达式", {141, 47, 64, 34}},
        {"编辑框_列表正则", "", {208, 38, 186, 50}},
        {"标签3", "小说名称\n正则表达式", {141, 100, 64, 34}},
        {"编辑框_小说名正则", "", {208, 93, 186, 50}},
        {"标签4", "小说作者\n正则表达式", {141, 154, 64, 34}},
        {"编辑框_小说作者正则", "", {208, 148, 186, 50}},
        {"标签5", "章节内容左侧", {141, 201, 78, 24}},
        {"编辑框_章节内容左", "", {226, 203, 168, 20}},
        {"标签6", "章节内容右侧", {141, 229, 78, 24}},
        {"编辑框_章节内容右", "", {226, 232, 168, 20}},
        {"按钮_修改规则名", "修改规则名", {153, 259, 72, 32}},
        {"按钮_增加", "增加", {245, 259, 60, 32}},
        {"按钮_删除", "删除", {326, 259, 60, 32}},
        {"按钮_规则工作台", "规则工作台", {153, 297, 112, 32}},
        {"按钮_自动生成规则", "自动生成规则", {274, 297, 112, 32}},
        {"按钮_导入规则", "导入规则", {8, 297, 60, 32}},
        {"按钮_导出规则", "导出规则", {76, 297, 60, 32}},
    };
    for (const Control& c : expectedControls) {
        SCOPED_TRACE(c.name);
        // The search starts at the rule window, so the main window's labels of the same names
        // cannot be picked up.
        QWidget* widget = rules().findChild<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), &rules());
        EXPECT_EQ(widget->geometry(), c.place);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), c.text);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), c.text);
        }
    }
}

// setDownloading(true) is expected to disable the download button, the page-capture box, the fetch
// button and the whole rule window and enable pause and stop; setDownloading(false) must undo each
// of these.
TEST_F(MainWindowTest, DownloadStateEnablesPauseAndStopAndLocksTheRule) {
    open();
    mainWindow().setDownloading(true);
    EXPECT_FALSE(controls().downloadButton->isEnabled());
    EXPECT_FALSE(rules().isEnabled());
    EXPECT_FALSE(controls().pageCaptureBox->isEnabled());
    EXPECT_TRUE(controls().pauseButton->isEnabled());
    EXPECT_TRUE(controls().stopButton->isEnabled());
    EXPECT_FALSE(controls().fetchButton->isEnabled());  // the run owns the list
    mainWindow().setDownloading(false);
    EXPECT_TRUE(controls().downloadButton->isEnabled());
    EXPECT_TRUE(rules().isEnabled());
    EXPECT_TRUE(controls().pageCaptureBox->isEnabled());
    EXPECT_FALSE(controls().pauseButton->isEnabled());
    EXPECT_TRUE(controls().fetchButton->isEnabled());
    EXPECT_FALSE(controls().stopButton->isEnabled());
}

// Resetting window_ destroys the main window; the callback records whether the rule window still
// exists while the shutdown runs, and the QPointer, which turns null when its object is destroyed,
// shows that the rule window is gone afterwards.
TEST_F(MainWindowTest, ClosingRunsTheDownloadShutdownBeforeTheRuleWindowGoes) {
    open();
    bool ruleWindowAliveDuringShutdown = false;
    QPointer<RuleWindow> ruleWindow(&rules());
    // Capturing by reference is sound here because the callback is expected to run inside
    // window_.reset() below, while these locals still exist.
    mainWindow().setDownloadShutdown([&] { ruleWindowAliveDuringShutdown = !ruleWindow.isNull(); });
    window_.reset();
    EXPECT_TRUE(ruleWindowAliveDuringShutdown);
    EXPECT_TRUE(ruleWindow.isNull());
}

TEST_F(MainWindowTest, ExitButtonAndCloseBoxEndTheProgramWhileTheRuleWindowIsShown) {
    // The same scenario runs once for each way of quitting, each turn with a fresh window from
    // open() and torn down by resetting window_ at its end.
    for (bool exitButton : {true, false}) {
        SCOPED_TRACE(exitButton ? "exit button" : "close box");
        open();
        click(controls().ruleToggleButton);
        ASSERT_TRUE(rules().isVisible());
        // A zero-delay timer fires only after QApplication::exec below has started the event loop,
        // so the quit has a running loop to end.
        QTimer::singleShot(0, [&] {
            if (exitButton) {
                click(controls().exitButton);
            } else {
                // Closing through the QWindow goes the way a close-box click does, rather than
                // through QWidget::close.
                mainWindow().windowHandle()->close();
            }
        });
        // Should the quit be refused, this ends the loop with another code. The timer goes with
        // the turn: a late exit would leave every later event loop refusing to run.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        // Exit code 1 marks the give-up path, so a refused quit fails the exec check below instead
        // of hanging the run.
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        giveUp.start(3000);
        // 0 can only come from the quit triggered by the exit button or close box, since giveUp
        // exits with 1.
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_FALSE(mainWindow().isVisible());
        window_.reset();
    }
}

// Builds a chapter row from the number: the number as text, the title through Gbk, and
// "<number>.html" as the address; Row(2, "第二章", RowStatus::kDone, false) gives "2", Gbk("第二章"),
// "2.html", done, unchecked.
ChapterRow Row(int number, const char* title, RowStatus status, bool checked) {
    return {std::to_string(number), Gbk(title), std::to_string(number) + ".html", status, checked};
}

TEST(ChapterListTest, ShowsFourColumnsWithTheAddressHidden) {
    ChapterListModel model;
    ChapterListView view(&model);
    model.setRows(
        {Row(1, "第一章", RowStatus::kWaiting, true), Row(2, "第二章", RowStatus::kDone, false)});
    QHeaderView* header = view.header();
    const QStringList headings = {"选择", "章节名", "章节网址", "下载状态"};
    // The 0 under the address column is never compared, since the loop skips the hidden column
    // whose section size is not checked.
    const int widths[] = {70, 300, 0, 80};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  headings[column]);
        if (column != ChapterListModel::kAddressColumn) {
            EXPECT_EQ(header->sectionSize(column), widths[column]);
        }
    }
    EXPECT_TRUE(view.isColumnHidden(ChapterListModel::kAddressColumn));
    // Row 1 is the kDone row, whose status cell is expected centred and, below, shown as 下载完毕.
    EXPECT_EQ(model.data(model.index(1, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "1");
    // A row's checked flag appears as the check state of column 0: row 0 was built checked, row 1
    // unchecked.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), "第一章");
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), "1.html");
    EXPECT_EQ(model.data(model.index(1, 3), Qt::DisplayRole).toString(), "下载完毕");
    // Only the first column carries the check box.
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::CheckStateRole).isValid());
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
}

// The view's highlight and each row's checked flag are independent: control-clicks change only the
// highlight, and setData on the check state changes only the flag.
TEST(ChapterListTest, CheckMarksAndHighlightAreSeparate) {
    ChapterListModel model;
    ChapterListView view(&model);
    // The view is sized and shown so visualRect returns real on-screen rectangles for the
    // simulated clicks.
    view.resize(480, 312);
    view.show();
    std::vector<ChapterRow> rows;
    for (int number = 1; number <= 6; ++number)
        rows.push_back(Row(number, "章", RowStatus::kWaiting, true));
    model.setRows(rows);

    // The user highlights rows 2 and 4 with control-clicks on their titles.
    for (int row : {1, 3}) {
        // Control adds each clicked row to the highlight instead of replacing it; clicking the
        // title cell's centre avoids the check box in column 0.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          view.visualRect(model.index(row, 1)).center());
    }
    // Rows are 0-based, so {1, 3} are the second and fourth rows clicked above.
    EXPECT_EQ(view.highlightedRows(), std::vector<int>({1, 3}));
    for (int row = 0; row < 6; ++row) EXPECT_TRUE(model.table().Row(row).checked);

    // Unchecking a row leaves the highlight alone.
    model.setData(model.index(3, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(model.table().Row(3).checked);
    EXPECT_EQ(view.highlightedRows(), std::vector<int>({1, 3}));

    // highlightRows adds to the existing highlight and highlightedRows returns sorted rows: {1, 3}
    // plus {5, 0, 4} gives {0, 1, 3, 4, 5}.
    view.highlightRows({5, 0, 4});
    EXPECT_EQ(view.highlightedRows(), std::vector<int>({0, 1, 3, 4, 5}));
    view.clearHighlight();
    EXPECT_TRUE(view.highlightedRows().empty());

    // A double click names the row and the column under the pointer.
    QSignalSpy doubleClicks(&view, &ChapterListView::rowDoubleClicked);
    // Double-clicks the title cell of row 4; the signal's first argument is the row and the second
    // the column.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {},
                       view.visualRect(model.index(4, 1)).center());
    ASSERT_EQ(doubleClicks.size(), 1);
    EXPECT_EQ(doubleClicks[0][0].toInt(), 4);
    EXPECT_EQ(doubleClicks[0][1].toInt(), 1);
}

}  // namespace
}  // namespace lorvane

// The chapter list commands through their real buttons, input box and double click.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>
#include <filesystem>
#include <optional>

#include "core/book/book_files.h"
#include "core/text/gbk_text.h"
#include "ui/chapter_list_model.h"
#include "ui/chapter_list_view.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::BoxScript;
using testing::OpenedUrls;
using testing::WindowTest;

// Refusal text that this file expects when a command has nothing to act on: an empty list, a move
// already at the top, a distance of 0 or a non-number, or a move with nothing highlighted.
const QString kJoke = QStringLiteral("哥们，逗我玩呢？\n(3秒后自动关闭)");
// Refusal text that this file expects when Every Nth cannot highlight: an interval of 0, -2 or 10
// on ten rows, or an empty list.
const QString kTooWide = QStringLiteral("哥们，间隔设的太大啦！\n(3秒后自动关闭)");

// Mark pattern used by most tests, in which rows 1, 3, 5 and so on are checked. It lets a moved
// row's mark be checked against its number.
bool Odd(int number) {
    return number % 2 == 1;
}

// GBK title tied to the row's number, so a row's title still identifies it after moves and
// deletes.
std::string TitleOf(int number) {
    return Gbk("章") + std::to_string(number);
}

class ListCommandsTest : public WindowTest {
  protected:
    void SetUp() override {
        open();
        // A refusal that a test does not expect closes by itself instead of holding the test.
        LimitNoticeTimeouts(2000);
    }

    // Rows numbered from 1, titled by their number, marked where `checked` says.
    void fillList(int count, bool (*checked)(int) = nullptr) {
        // Each row gets its number, title and the address "<number>.html", and starts as waiting.
        // A null checked function marks every row.
        std::vector<ChapterRow> rows;
        for (int number = 1; number <= count; ++number) {
            rows.push_back({std::to_string(number), TitleOf(number),
                            std::to_string(number) + ".html", RowStatus::kWaiting,
                            checked == nullptr || checked(number)});
        }
        mainWindow().chapterModel()->setRows(rows);
    }
    // Reads the rows back from the model's table, in their present order.
    std::vector<ChapterRow> rows() { return mainWindow().chapterModel()->table().Rows(); }
    std::vector<int> numbers() {
        std::vector<int> numbers;
        for (const ChapterRow& row : rows()) numbers.push_back(std::stoi(row.number));
        return numbers;
    }
    std::vector<int> checkedNumbers() {
        std::vector<int> numbers;
        for (const ChapterRow& row : rows()) {
            if (row.checked) numbers.push_back(std::stoi(row.number));
        }
        return numbers;
    }
    // Every row still carries the title and mark it was listed with.
    void expectRowsKeptTheirCells(bool (*checked)(int)) {
        // In this file's moves a row's number travels with it, so title and mark can be checked
        // against the number it was listed with.
        for (const ChapterRow& row : rows()) {
            const int number = std::stoi(row.number);
            EXPECT_EQ(row.title, TitleOf(number)) << number;
            EXPECT_EQ(row.checked, checked(number)) << number;
        }
    }
    // Clears first so that the new highlight replaces the old one instead of adding to it. The
    // rows are 0-based positions.
    void highlight(const std::vector<int>& rows) {
        list()->clearHighlight();
        list()->highlightRows(rows);
    }
    std::vector<int> highlighted() { return list()->highlightedRows(); }
    ChapterListView* list() { return controls().chapterList; }
};

// On the empty list both buttons give one critical 提示 box. On four rows with 1 and 3 checked,
// invert gives {2, 4} and then mark all gives every row, with no box.
TEST_F(ListCommandsTest, MarkAllAndInvertAllOnEmptyAndFilledLists) {
    for (QAbstractButton* button : {controls().markAllButton, controls().invertAllButton}) {
        BoxScript refusal;
        refusal.press(QMessageBox::Ok);
        click(button);
        ASSERT_EQ(refusal.seen().size(), 1u) << button->text().toStdString();
        EXPECT_EQ(refusal.seen()[0].title, "提示");
        EXPECT_EQ(refusal.seen()[0].text, kJoke);
        EXPECT_EQ(refusal.seen()[0].icon, QMessageBox::Critical);
    }
    fillList(4, Odd);
    BoxScript none;
    click(controls().invertAllButton);
    EXPECT_EQ(checkedNumbers(), (std::vector<int>{2, 4}));
    click(controls().markAllButton);
    EXPECT_EQ(checkedNumbers(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(none.seen().empty());
}

TEST_F(ListCommandsTest, EveryNthRowHighlightsOrRefusesAndLowersTheLastRow) {
    struct Case {
        const char* first;
        const char* interval;
        const char* last;
        int rows;
        const char* lastShown;
        std::vector<int> highlighted;  // empty: refused
    };
    // Example from the first case: first 1 and interval 4 on 10 rows highlight rows 1, 5 and 9,
    // which are positions 0, 4 and 8. Last 9999 is shown lowered to 10. First 0 gives rows 4 and
    // 8, so positions 3 and 7. In "3行" the 3 is used, and with last 8 this gives rows 3 and 6.
    const Case cases[] = {
        {"1", "4", "9999", 10, "10", {0, 4, 8}},  // the boxes as they start
        {"1", "10", "9999", 10, "10", {}},       {"1", "10", "10", 10, "10", {}},
        {"1", "0", "9999", 10, "10", {}},      // no endless loop on an interval below 1
        {"1", "-2", "9999", 10, "10", {}},     //
        {"0", "4", "9999", 10, "10", {3, 7}},  // a first row before the list starts one step in
        {"3行", "3", "8", 10, "8", {2, 5}},    // the integer at the start; a last row inside stays
        {"1", "4", "9999", 0, "0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.interval + " " + c.last + " on " +
                     std::to_string(c.rows));
        fillList(c.rows, Odd);
        highlight({1});
        controls().firstRowBox->setText(QString::fromUtf8(c.first));
        controls().intervalBox->setText(QString::fromUtf8(c.interval));
        controls().lastRowBox->setText(QString::fromUtf8(c.last));
        BoxScript boxes;
        // Ok is scripted only for a refusal. The size assertion then proves that a case expected
        // to highlight shows no box at all.
        if (c.highlighted.empty()) boxes.press(QMessageBox::Ok);
        click(controls().everyNthButton);
        EXPECT_EQ(controls().lastRowBox->text(), c.lastShown);
        // Every case starts with position 1 highlighted, and none of the expected lists holds 1.
        EXPECT_EQ(highlighted(), c.highlighted);  // the earlier highlight is gone either way
        ASSERT_EQ(boxes.seen().size(), c.highlighted.empty() ? 1u : 0u);
        if (c.highlighted.empty()) {
            EXPECT_EQ(boxes.seen()[0].text, kTooWide);
        }
        expectRowsKeptTheirCells(Odd);
    }
}

// Every Nth with the boxes' starting values highlights positions 0, 4 and 8. Toggle then unchecks
// rows 1, 5 and 9 and leaves the highlight as it was.
TEST_F(ListCommandsTest, ToggleInvertsTheMarksOfExactlyTheHighlightedRows) {
    fillList(10);
    BoxScript none;
    click(controls().toggleHighlightedButton);  // nothing highlighted: nothing happens
    EXPECT_EQ(checkedNumbers().size(), 10u);
    click(controls().everyNthButton);
    click(controls().toggleHighlightedButton);
    EXPECT_EQ(checkedNumbers(), (std::vector<int>{2, 3, 4, 6, 7, 8, 10}));
    EXPECT_EQ(highlighted(), (std::vector<int>{0, 4, 8}));
    EXPECT_TRUE(none.seen().empty());
}

// Positions 2 to 4 are rows 3 to 5. The seven rows left are renumbered 1 to 7 but keep their
// titles, and the highlight is cleared.
TEST_F(ListCommandsTest, DeleteRemovesTheHighlightedRowsAndRenumbers) {
    fillList(10, Odd);
    BoxScript none;
    click(controls().deleteHighlightedButton);  // nothing highlighted: nothing happens
    EXPECT_EQ(numbers().size(), 10u);
    highlight({2, 3, 4});
    click(controls().deleteHighlightedButton);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    std::vector<std::string> titles;
    for (const ChapterRow& row : rows()) titles.push_back(row.title);
    const std::vector<std::string> kept = {TitleOf(1), TitleOf(2), TitleOf(6), TitleOf(7),
                                           TitleOf(8), TitleOf(9), TitleOf(10)};
    EXPECT_EQ(titles, kept);
    EXPECT_TRUE(highlighted().empty());
    EXPECT_TRUE(none.seen().empty());
}

TEST_F(ListCommandsTest, MoveAsksForTheDistanceAndMovesTheHighlightedRowsAsOnePattern) {
    struct Case {
        std::vector<int> highlighted;
        bool up;
        std::optional<QString> answer;  // nothing: cancel
        bool asked;
        std::vector<int> numbers;
        std::vector<int> highlightedAfter;
        bool refused;
    };
    const std::vector<int> same = {1, 2, 3, 4, 5, 6, 7, 8};
    // First case: rows 3 and 6 move up 2 together, to positions 0 and 3. A distance of 5 in the
    // second case is cut to 1, the most the top row allows, so both rows keep their spacing.
    const Case cases[] = {
        {{2, 5}, true, "2", true, {3, 1, 2, 6, 4, 5, 7, 8}, {0, 3}, false},
        {{1, 4}, true, "5", true, {2, 1, 3, 5, 4, 6, 7, 8}, {0, 3}, false},   // stops at the top
        {{0, 3}, true, "1", true, same, {0, 3}, true},                        // already at the top
        {{2, 5}, false, "9", true, {1, 2, 4, 5, 3, 7, 8, 6}, {4, 7}, false},  // stops at the bottom
        {{3, 7}, false, "1", true, same, {3, 7}, false},  // already at the bottom: no notice
        {{2}, true, "0", true, same, {2}, true},
        {{2}, false, "abc", true, same, {2}, true},
        {{2}, true, std::nullopt, true, same, {2}, false},
        {{}, true, std::nullopt, false, same, {}, true},  // nothing highlighted: no question
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.up ? "up " : "down ") << c.answer.value_or("<cancel>").toStdString()
                     << " with " << c.highlighted.size() << " highlighted");
        fillList(8, Odd);
        highlight(c.highlighted);
        BoxScript boxes;
        // Answers are queued in the order the boxes appear: first the distance question, then any
        // refusal. seen() keeps that order.
        if (c.asked) c.answer ? boxes.type(*c.answer) : boxes.cancel();
        if (c.refused) boxes.press(QMessageBox::Ok);
        click(c.up ? controls().moveUpButton : controls().moveDownButton);
        EXPECT_EQ(numbers(), c.numbers);
        expectRowsKeptTheirCells(Odd);
        EXPECT_EQ(highlighted(), c.highlightedAfter);
        // Counts the boxes: one for the question and one for a refusal. A cancel is asked but not
        // refused, so it adds no second box.
        ASSERT_EQ(boxes.seen().size(), size_t{c.asked} + size_t{c.refused});
        if (c.asked) {
            EXPECT_EQ(boxes.seen()[0].title, "输入行数");
            EXPECT_EQ(boxes.seen()[0].text, "请输入需要移动的行数：（正整数）");
            EXPECT_EQ(boxes.seen()[0].initialText, "1");
        }
        if (c.refused) {
            EXPECT_EQ(boxes.seen().back().text, kJoke);
        }
    }
}

// The cancel callback records the question box's frame while it is open. The test then requires
// that frame to lie inside the main window's frame.
TEST_F(ListCommandsTest, TheDistanceIsAskedForOverTheMainWindow) {
    // The rule window is hidden at start, docked to the right of the main window.
    ASSERT_FALSE(rules().isVisible());
    fillList(8);
    highlight({3});
    QRect asked;
    BoxScript boxes;
    boxes.cancel([&] { asked = QApplication::activeModalWidget()->frameGeometry(); });
    click(controls().moveDownButton);
    ASSERT_TRUE(boxes.finished());
    EXPECT_TRUE(mainWindow().frameGeometry().contains(asked))
        << "asked at " << asked.x() << "," << asked.y() << " " << asked.width() << "x"
        << asked.height();
}

// Position 11 is chapter 12. With the title set to 长夜书 its file is 长夜书/12.txt, created here, while
// 11.txt does not exist.
TEST_F(ListCommandsTest, DoubleClickOpensTheRowsChapterFileWhenItExists) {
    fillList(14);
    controls().titleLabel->setText(QStringLiteral("长夜书"));
    const std::filesystem::path file = ChapterFilePath(mainWindow().bookTitle(), 11);
    ASSERT_EQ(file, std::filesystem::path("长夜书") / "12.txt");
    std::filesystem::create_directory(file.parent_path());
    WriteFileAtomically(file, "text");

    OpenedUrls opened("file");
    // Scrolls first because 14 rows may not all fit, and visualRect of a hidden cell would not be
    // a point in the viewport.
    auto doubleClick = [this](int row, int column) {
        const QModelIndex cell = mainWindow().chapterModel()->index(row, column);
        list()->scrollTo(cell);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           list()->visualRect(cell).center());
    };
    doubleClick(11, ChapterListModel::kNumberColumn);  // the first column opens nothing
    doubleClick(10, ChapterListModel::kTitleColumn);   // 11.txt does not exist
    EXPECT_TRUE(opened.urls.empty());
    doubleClick(11, ChapterListModel::kTitleColumn);
    doubleClick(11, ChapterListModel::kStatusColumn);
    const QUrl expected =
        QUrl::fromLocalFile(QString::fromStdString(std::filesystem::absolute(file).string()));
    // The title and status columns each open the file, so the same absolute file URL is expected
    // twice.
    EXPECT_EQ(opened.urls, (std::vector<QUrl>{expected, expected}));
}

// The right-click menu of a row: the buttons' commands as they stand, the row's chapter page in
// the browser, its address copied.
TEST_F(ListCommandsTest, RightClickMenuOffersTheCommandsAndTheRowsPage) {
    fillList(6, Odd);
    // Sets the prefix box that is expected to join with a row's "<number>.html": position 2 gives
    // .../3.html and position 4 gives .../5.html.
    controls().prefixBox->setText(QStringLiteral("http://site.test/book/"));
    auto rightClick = [this](int row) -> QMenu* {
        const QPoint at = list()->visualRect(mainWindow().chapterModel()->index(row, 1)).center();
        // The event is sent at the center of column 1 of the row. The test expects the menu to be
        // the active popup once sendEvent returns.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_NE(menu, nullptr);
        return menu;
    };
    // Finds a menu action by its text. A missing one is recorded as a failure and null is
    // returned.
    auto action = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) return action;
        }
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    };

    QMenu* menu = rightClick(2);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* item : menu->actions()) texts << item->text();
    // The five list commands come first, then an entry with empty text, then the two entries for
    // the row's page.
    EXPECT_EQ(texts, (QStringList{"全选", "反选", "删除选中部分", "上移", "下移", "",
                                  "在浏览器中打开章节网页", "复制章节网址"}));
    action(menu, QStringLiteral("复制章节网址"))->trigger();
    menu->close();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://site.test/book/3.html");

    OpenedUrls browsed("http");
    menu = rightClick(4);
    ASSERT_NE(menu, nullptr);
    action(menu, QStringLiteral("在浏览器中打开章节网页"))->trigger();
    menu->close();
    EXPECT_EQ(browsed.urls, std::vector<QUrl>{QUrl("http://site.test/book/5.html")});

    menu = rightClick(0);
    ASSERT_NE(menu, nullptr);
    action(menu, QStringLiteral("全选"))->trigger();
    menu->close();
    EXPECT_EQ(checkedNumbers(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    // During a download rows are neither deleted nor moved, from the menu either.
    mainWindow().setDownloading(true);
    menu = rightClick(0);
    ASSERT_NE(menu, nullptr);
    for (const char* text : {"删除选中部分", "上移", "下移"}) {
        EXPECT_FALSE(action(menu, QString::fromUtf8(text))->isEnabled()) << text;
    }
    EXPECT_TRUE(action(menu, QStringLiteral("反选"))->isEnabled());
    menu->close();
    mainWindow().setDownloading(false);
}

}  // namespace
}  // namespace lorvane

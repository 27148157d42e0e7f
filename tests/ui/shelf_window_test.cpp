// The bookshelf as a reader drives it: "书架" in the main window, then the shelf's own buttons
// against serialised books on loopback sites that add chapters, one that refuses every request,
// and a folder whose index is damaged.
#include <QHeaderView>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include "core/download/book_run.h"
#include "support/shelf_scenario.h"
#include "ui/chapter_list_model.h"
#include "ui/shelf_model.h"
#include "ui/shelf_window.h"
#include "window_fixture.h"

namespace lorvane {
namespace {

using testing::BoxScript;
using testing::FilesUnder;
using testing::Ids;
using testing::Reply;
using testing::SerialBook;
using testing::ShelfSites;
using testing::WaitFor;
using testing::WindowTest;

// Fixture whose SetUp downloads four serialised books in full and adds one damaged folder, all
// before the main window opens. It then opens the shelf from the main window's shelf button, so
// every test starts with the shelf already on screen.
class ShelfWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        // The rule file is written first because RunBook below downloads each book through it.
        sites_.WriteRuleFile();
        for (SerialBook* book :
             {&sites_.atEnd, &sites_.inMiddle, &sites_.unchanged, &sites_.refused}) {
            // Every book, the refused one included, publishes chapters 1 to 10 and must merge
            // here, so each starts with ten saved chapters.
            book->Publish(Ids(1, 10));
            BookRunRequest request;
            request.listAddress = book->ListAddress();
            // Each book gets its own WorkerPool. Any status but kMerged ends SetUp and fails the
            // test.
            WorkerPool pool;
            ASSERT_EQ(RunBook(pool, request).status, BookRunStatus::kMerged);
        }
        // The index file holds "garbage" rather than an index. The shelf still lists the folder by
        // its name, with the damaged state checked in the first test.
        std::filesystem::create_directory("damaged");
        ASSERT_TRUE(WriteFileAtomically(BookIndexPath("damaged"), "garbage"));
        // The books are on disk before the window opens, so the shelf shows them when it first
        // appears.
        open();
        LimitNoticeTimeouts(2000);
        click(controls().shelfButton);
        ASSERT_NE(mainWindow().shelfWindow(), nullptr);
        // Waits until the shelf is exposed, so later clicks and header positions land on real
        // widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shelf()));
    }

    ShelfWindow& shelf() { return *mainWindow().shelfWindow(); }
    const ShelfWindowControls& shelfControls() { return shelf().controls(); }
    // Rows are read as the table shows them, after any sort or filter, so row numbers change when
    // a test sorts or filters.
    QAbstractItemModel* shown() { return shelfControls().table->model(); }

    QString cell(int shownRow, int column) {
        return shown()->index(shownRow, column).data().toString();
    }
    // The row shown for the book titled `title`, or -1.
    int rowOf(const QString& title) {
        // Scans the title column in shown order; a title that is filtered out or deleted gives -1.
        for (int row = 0; row < shown()->rowCount(); ++row) {
            if (cell(row, ShelfModel::kTitleColumn) == title) return row;
        }
        return -1;
    }
    // For a missing title, rowOf gives -1, the index is invalid, and the cell reads as an empty
    // string.
    QString Cell(const QString& title, int column) { return cell(rowOf(title), column); }
    void select(std::initializer_list<QString> titles) {
        QTableView* table = shelfControls().table;
        // Clearing first means the selection holds exactly the given titles. Column 0 with the
        // Rows flag selects each whole row.
        table->clearSelection();
        for (const QString& title : titles) {
            table->selectionModel()->select(
                shown()->index(rowOf(title), 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Clicks the button and waits for the shelf's run to end.
    void runWith(QPushButton* button) {
        // The spy is attached before the click, so a run that ends quickly is still caught. The
        // wait allows up to 20 s.
        QSignalSpy ended(&shelf(), &ShelfWindow::runEnded);
        click(button);
        ASSERT_TRUE(ended.wait(20000));
    }

    ShelfSites sites_;
};

TEST_F(ShelfWindowTest, ListsTheBooksSortsAndFilters) {
    // Five rows: the four downloaded books plus the damaged folder.
    ASSERT_EQ(shown()->rowCount(), 5);
    EXPECT_EQ(Cell(QStringLiteral("甲书"), ShelfModel::kAuthorColumn), QStringLiteral("甲"));
    EXPECT_EQ(Cell(QStringLiteral("甲书"), ShelfModel::kSiteColumn), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Cell(QStringLiteral("甲书"), ShelfModel::kSavedColumn), QStringLiteral("10"));
    EXPECT_EQ(Cell(QStringLiteral("甲书"), ShelfModel::kNewColumn), QString());
    EXPECT_FALSE(Cell(QStringLiteral("甲书"), ShelfModel::kChangedColumn).isEmpty());
    // The damaged folder is listed by its name, with why it is left alone.
    EXPECT_EQ(Cell(QStringLiteral("damaged"), ShelfModel::kStateColumn),
              QStringLiteral("章节索引已损坏（没有目录网址），这本书不会更新"));

    // A click on a header sorts by that column, a second click the other way.
    QHeaderView* header = shelfControls().table->horizontalHeader();
    auto clickHeader = [&](int column) {
        // Clicks 5 pixels into the section from its left edge, inside the section rather than on
        // the boundary that resizes it.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
    clickHeader(ShelfModel::kAuthorColumn);
    const QString first = cell(0, ShelfModel::kAuthorColumn);
    clickHeader(ShelfModel::kAuthorColumn);
    // The second click reverses the order, so the author first in one direction is last in the
    // other.
    EXPECT_EQ(cell(shown()->rowCount() - 1, ShelfModel::kAuthorColumn), first);

    // Typing "乙" leaves only 乙书; clearing the box brings all five back.
    testing::TypeText(shelfControls().filterBox, QStringLiteral("乙"));
    ASSERT_EQ(shown()->rowCount(), 1);
    EXPECT_EQ(cell(0, ShelfModel::kTitleColumn), QStringLiteral("乙书"));
    shelfControls().filterBox->clear();
    EXPECT_EQ(shown()->rowCount(), 5);
}

TEST_F(ShelfWindowTest, ChecksThenUpdatesEveryBookAndLeavesTheRefusedOneAlone) {
    sites_.ChangeTheSites();
    // A snapshot of every file; a check must write nothing, so the snapshot after must be equal.
    const auto before = FilesUnder(".");
    runWith(shelfControls().checkButton);
    EXPECT_EQ(FilesUnder("."), before);
    EXPECT_EQ(sites_.first.TotalHits(), 2);  // the lists; no chapter
    EXPECT_EQ(Cell(QStringLiteral("甲书"), ShelfModel::kNewColumn), QStringLiteral("3"));
    EXPECT_EQ(Cell(QStringLiteral("乙书"), ShelfModel::kNewColumn), QStringLiteral("2"));
    EXPECT_EQ(Cell(QStringLiteral("丙书"), ShelfModel::kNewColumn), QStringLiteral("0"));
    EXPECT_EQ(Cell(QStringLiteral("甲书"), ShelfModel::kStateColumn),
              QStringLiteral("有3章新章节"));
    EXPECT_EQ(Cell(QStringLiteral("丁书"), ShelfModel::kStateColumn),
              QStringLiteral("章节目录页打不开（网站回答403）"));
    EXPECT_EQ(shelfControls().statusLabel->text(),
              QStringLiteral("检查完毕：2本书有新章节，共5章；2本书无法检查，原因见“状态”一栏"));

    // Snapshot of the refused book's folder, to show that the update leaves its files as they
    // were.
    const auto refusedBefore = FilesUnder("丁书");
    runWith(shelfControls().updateButton);
    EXPECT_EQ(Cell(QStringLiteral("甲书"), ShelfModel::kStateColumn), QStringLiteral("已更新3章"));
    // Saved goes from 10 to 13, and new drops back to 0 once the chapters are stored.
    EXPECT_EQ(Cell(QStringLiteral("甲书"), ShelfModel::kSavedColumn), QStringLiteral("13"));
    EXPECT_EQ(Cell(QStringLiteral("甲书"), ShelfModel::kNewColumn), QStringLiteral("0"));
    EXPECT_EQ(Cell(QStringLiteral("乙书"), ShelfModel::kStateColumn), QStringLiteral("已更新2章"));
    EXPECT_EQ(Cell(QStringLiteral("丙书"), ShelfModel::kStateColumn), QStringLiteral("已是最新"));
    // Total progress counts chapters downloaded across all books: 3 + 2 = 5.
    EXPECT_EQ(shelfControls().totalProgress->value(), 5);
    EXPECT_EQ(
        shelfControls().statusLabel->text(),
        QStringLiteral("更新完毕：2本书下载了5章新章节；2本书没有更新完整，原因见“状态”一栏"));
    // For 甲书 only chapters 11 to 13 are fetched, each once. Chapters 1 to 10 were saved in SetUp
    // and are not requested again.
    for (int id : Ids(1, 13)) {
        EXPECT_EQ(sites_.first.Hits(sites_.atEnd.ChapterPath(id)), id > 10 ? 1 : 0);
    }
    EXPECT_EQ(FilesUnder("丁书"), refusedBefore);
    // Each merged text file must equal a book built fresh from its site's current chapters.
    EXPECT_EQ(ReadWholeFile("甲书(甲).txt").value_or(""), sites_.FreshBook(sites_.atEnd));
    EXPECT_EQ(ReadWholeFile("乙书(乙).txt").value_or(""), sites_.FreshBook(sites_.inMiddle));
}

TEST_F(ShelfWindowTest, UpdatesTheSelectedBooksPausesAndStops) {
    sites_.ChangeTheSites();
    // Chapter 12's request is held unanswered, so the run stays mid-book while pause and stop are
    // tried.
    sites_.first.Hold(sites_.atEnd.ChapterPath(12));
    select({QStringLiteral("甲书"), QStringLiteral("丙书")});
    QSignalSpy ended(&shelf(), &ShelfWindow::runEnded);
    click(shelfControls().updateButton);
    // While the shelf runs, its update button and the main window's fetch button are both
    // disabled.
    EXPECT_FALSE(shelfControls().updateButton->isEnabled());
    EXPECT_FALSE(controls().fetchButton->isEnabled());  // the main window waits for the shelf
    // Waits for the held request to arrive and for 甲书's state to show it is updating, so pause
    // acts on a live run.
    ASSERT_TRUE(sites_.first.WaitForHits(sites_.atEnd.ChapterPath(12), 1));
    ASSERT_TRUE(WaitFor([&] {
        return Cell(QStringLiteral("甲书"), ShelfModel::kStateColumn).startsWith("正在更新");
    }));
    click(shelfControls().pauseButton);
    EXPECT_EQ(shelfControls().pauseButton->text(), QStringLiteral("继续"));
    click(shelfControls().pauseButton);
    EXPECT_EQ(shelfControls().pauseButton->text(), QStringLiteral("暂停"));
    click(shelfControls().stopButton);
    // Stop must end the run within 1.5 s while chapter 12 is still held. Releasing only afterwards
    // proves the held request did not end it.
    ASSERT_TRUE(ended.wait(1500));
    sites_.first.Release(sites_.atEnd.ChapterPath(12));
    EXPECT_EQ(Cell(QStringLiteral("甲书"), ShelfModel::kStateColumn), QStringLiteral("已停止"));
    EXPECT_EQ(shelfControls().statusLabel->text(), QStringLiteral("已停止"));
    EXPECT_TRUE(controls().fetchButton->isEnabled());
    // The books not selected were not touched.
    EXPECT_EQ(sites_.first.Hits(sites_.inMiddle.ListPath()), 0);
    // 乙书 was not selected, so its list was never requested and its state stays empty.
    EXPECT_EQ(Cell(QStringLiteral("乙书"), ShelfModel::kStateColumn), QString());
}

TEST_F(ShelfWindowTest, ABookWhoseChaptersFailSaysWhichAndWhy) {
    sites_.ChangeTheSites();
    // Chapter 12 answers 404 while 11 and 13 download, so exactly one new chapter fails.
    sites_.first.Serve(sites_.atEnd.ChapterPath(12), Reply{404, "gone", {}});
    select({QStringLiteral("甲书")});
    runWith(shelfControls().updateButton);
    EXPECT_EQ(Cell(QStringLiteral("甲书"), ShelfModel::kStateColumn),
              QStringLiteral("有1个章节下载失败"));
    // New stays at 1: only the failed chapter is still left to fetch.
    EXPECT_EQ(Cell(QStringLiteral("甲书"), ShelfModel::kNewColumn), QStringLiteral("1"));
    // The tooltip on the state cell adds, under the state, a line per failed chapter.
    const QString tip = shown()
                            ->index(rowOf(QStringLiteral("甲书")), ShelfModel::kStateColumn)
                            .data(Qt::ToolTipRole)
                            .toString();
    // The row's number and title as the list gives it, and why its last attempt failed.
    EXPECT_EQ(tip, QStringLiteral("有1个章节下载失败\n12 第12章&nbsp;山路：网站回答错误404"));
}

TEST_F(ShelfWindowTest, OpensABookInTheMainWindow) {
    // 甲书 now lists 12 chapters; the first 10 are already saved from SetUp.
    sites_.atEnd.Publish(Ids(1, 12));
    select({QStringLiteral("甲书")});
    QSignalSpy fetched(&mainWindow(), &MainWindow::chapterListFetchEnded);
    BoxScript notice;
    // A single notice appears during the open and is answered with Ok.
    notice.press(QMessageBox::Ok);
    click(shelfControls().openButton);
    ASSERT_TRUE(fetched.wait(10000));
    EXPECT_EQ(controls().addressBox->text(), QString::fromStdString(sites_.atEnd.ListAddress()));
    const ChapterTable& table = mainWindow().chapterModel()->table();
    ASSERT_EQ(table.RowCount(), 12);
    // Row 9 is chapter 10, the last saved one; row 10 is chapter 11, which has not been
    // downloaded.
    EXPECT_EQ(table.Row(9).status, RowStatus::kSaved);
    EXPECT_EQ(table.Row(10).status, RowStatus::kWaiting);
    EXPECT_TRUE(controls().downloadButton->isEnabled());
}

// A book whose site has no rule: "打开" offers to make one from the book's pages.
TEST_F(ShelfWindowTest, OpeningABookOfASiteWithoutRuleOffersToMakeOne) {
    // localhost is the loopback sites' host under another name, which no rule has.
    std::string address = sites_.unchanged.ListAddress();
    address.replace(address.find("127.0.0.1"), 9, "localhost");
    std::filesystem::create_directory("无规则");
    // The index gives the address, title and author, with no chapters in the second part.
    ASSERT_TRUE(WriteBookIndex("无规则", {{address, Gbk("无规则"), Gbk("某")}, {}}));
    // Reload picks up the folder written after the shelf was first shown.
    shelf().reload();
    EXPECT_EQ(Cell(QStringLiteral("无规则"), ShelfModel::kStateColumn),
              QStringLiteral("没有这个网站（localhost）的下载规则，点“打开”可以自动生成"));
    select({QStringLiteral("无规则")});

    BoxScript no;
    no.press(QMessageBox::No);
    click(shelfControls().openButton);
    ASSERT_TRUE(no.finished());
    EXPECT_NE(
        no.seen().at(0).text.indexOf(QStringLiteral("要根据这本书的网页自动生成一条规则吗？")), -1);
    // Answering No opens nothing, so the main window's address box does not take the book's
    // address.
    EXPECT_NE(controls().addressBox->text(), QString::fromStdString(address));

    // The spy is attached before the click, because the rule proposal runs after the Yes.
    QSignalSpy proposed(&mainWindow(), &MainWindow::ruleProposalEnded);
    BoxScript yes;
    yes.press(QMessageBox::Yes);
    click(shelfControls().openButton);
    ASSERT_TRUE(yes.finished());
    EXPECT_EQ(controls().addressBox->text(), QString::fromStdString(address));
    EXPECT_TRUE(rules().isVisible());
    // Making a rule from the book's pages may take time; up to 30 s is allowed.
    ASSERT_TRUE(proposed.wait(30000));
}

TEST_F(ShelfWindowTest, DeleteMovesTheBookToTheTrashAfterAsking) {
    QTemporaryDir dataHome;
    // Points the trash at a temporary folder, so the test never touches the user's real trash. The
    // variable is unset once the deletion is done.
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    const std::filesystem::path trash = dataHome.path().toStdString() + "/Trash";
    select({QStringLiteral("丙书")});

    BoxScript no;
    no.press(QMessageBox::No);
    click(shelfControls().deleteButton);
    ASSERT_TRUE(no.finished());
    // After No, the folder is still there.
    EXPECT_TRUE(std::filesystem::exists("丙书"));
    EXPECT_NE(no.seen().at(0).text.indexOf(QStringLiteral("要把《丙书》移到回收站吗？")), -1);

    BoxScript yes;
    yes.press(QMessageBox::Yes);
    click(shelfControls().deleteButton);
    ASSERT_TRUE(yes.finished());
    qunsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(std::filesystem::exists("丙书"));
    // Both the book's folder and its merged text file are gone from the working folder.
    EXPECT_FALSE(std::filesystem::exists("丙书(丙).txt"));
    // As the file manager does: the files under files/, why and when under info/.
    EXPECT_TRUE(std::filesystem::exists(trash / "files" / "丙书" / "1.txt"));
    EXPECT_TRUE(std::filesystem::exists(trash / "files" / "丙书(丙).txt"));
    EXPECT_TRUE(std::filesystem::exists(trash / "info" / "丙书.trashinfo"));
    // The deleted book's row is gone, leaving four.
    EXPECT_EQ(rowOf(QStringLiteral("丙书")), -1);
    EXPECT_EQ(shown()->rowCount(), 4);
}

}  // namespace
}  // namespace lorvane

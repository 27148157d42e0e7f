/*
 * Connects the chapter list's buttons, double-click and context menu to edits of the window's
 * chapter table. Marking and toggling change check marks in place and refresh only the rows
 * touched. Deleting and moving go through restructure, which lets the model rebuild its rows and
 * then puts the scroll bar back. The every-Nth button only highlights rows; toggle, delete and
 * move then act on the highlighted rows. Refusals appear as notices that close by themselves.
 */
#include "ui/list_commands.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "core/book/book_files.h"
#include "core/text/gbk_text.h"
#include "ui/chapter_list_model.h"
#include "ui/chapter_list_view.h"
#include "ui/input_box.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/timed_notice.h"

namespace lorvane {
namespace {

// Refusals close by themselves.
void Refuse(const QString& text) {
    TimedNotice(QStringLiteral("提示"), text, kNoticeAutoCloseMs, kNoticeError);
}

// The refusal used when a command has nothing to do: marking or inverting reports false, no rows
// are highlighted for a move, or the distance is below 1.
void RefuseJoke() {
    Refuse(QStringLiteral("哥们，逗我玩呢？\r\n(3秒后自动关闭)"));
}

// The text is converted to GBK before its leading integer is read.
int BoxInteger(const QLineEdit* box) {
    return LeadingInteger(ToGbk(box->text()));
}

}  // namespace

ChapterListCommands::ChapterListCommands(MainWindow& window) : QObject(&window), window_(window) {
    const MainWindowControls& c = window.controls();
    connect(c.markAllButton, &QPushButton::clicked, this, [this] { markAllClicked(); });
    connect(c.invertAllButton, &QPushButton::clicked, this, [this] { invertAllClicked(); });
    connect(c.everyNthButton, &QPushButton::clicked, this, [this] { everyNthClicked(); });
    connect(c.toggleHighlightedButton, &QPushButton::clicked, this,
            [this] { toggleHighlightedClicked(); });
    connect(c.deleteHighlightedButton, &QPushButton::clicked, this,
            [this] { deleteHighlightedClicked(); });
    connect(c.moveUpButton, &QPushButton::clicked, this,
            [this] { moveClicked(MoveDirection::kUp); });
    connect(c.moveDownButton, &QPushButton::clicked, this,
            [this] { moveClicked(MoveDirection::kDown); });
    connect(c.chapterList, &ChapterListView::rowDoubleClicked, this,
            &ChapterListCommands::rowDoubleClicked);
    // Without this policy the list would not emit customContextMenuRequested, and showListMenu
    // would never run.
    c.chapterList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(c.chapterList, &QWidget::customContextMenuRequested, this,
            &ChapterListCommands::showListMenu);
}

void ChapterListCommands::showListMenu(const QPoint& position) {
    const MainWindowControls& c = window_.controls();
    // A new menu is made on each request and deleted when it closes, so menus do not pile up under
    // the list.
    auto* menu = new QMenu(c.chapterList);
    menu->setObjectName(QStringLiteral("菜单_章节列表"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The buttons' own commands, as they stand: deleting and moving are off during a download.
    for (QPushButton* button : {c.markAllButton, c.invertAllButton, c.deleteHighlightedButton,
                                c.moveUpButton, c.moveDownButton}) {
        // Each entry just clicks its button, so it runs the button's own handler and copies the
        // button's enabled state as it stands when the menu opens.
        QAction* action = menu->addAction(button->text(), button, &QPushButton::click);
        action->setEnabled(button->isEnabled());
    }
    menu->addSeparator();
    // A right-click below the last row gives an invalid index: the address stays empty and both
    // address entries are disabled.
    const QModelIndex hit = c.chapterList->indexAt(position);
    // The row's stored address is appended to the prefix box's text in GBK, then converted back to
    // a QString.
    const QString address = hit.isValid()
                                ? FromGbk(ToGbk(c.prefixBox->text()) +
                                          window_.chapterModel()->table().Row(hit.row()).address)
                                : QString();
    QAction* open = menu->addAction(QStringLiteral("在浏览器中打开章节网页"), this, [address] {
        QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
    });
    QAction* copy = menu->addAction(QStringLiteral("复制章节网址"), this,
                                    [address] { QGuiApplication::clipboard()->setText(address); });
    open->setEnabled(!address.isEmpty());
    copy->setEnabled(!address.isEmpty());
    menu->popup(c.chapterList->viewport()->mapToGlobal(position));
}

void ChapterListCommands::markAllClicked() {
    ChapterListModel* model = window_.chapterModel();
    if (!MarkAllRows(model->table())) return RefuseJoke();
    // Any row may have changed its mark, so the refresh spans the whole list.
    model->refreshRows(0, model->rowCount() - 1);
}

void ChapterListCommands::invertAllClicked() {
    ChapterListModel* model = window_.chapterModel();
    if (!InvertAllRows(model->table())) return RefuseJoke();
    model->refreshRows(0, model->rowCount() - 1);
}

void ChapterListCommands::everyNthClicked() {
    const MainWindowControls& c = window_.controls();
    // The old highlight is cleared first, so a refusal below leaves no rows highlighted.
    c.chapterList->clearHighlight();
    const int lastRow = BoxInteger(c.lastRowBox);
    const EveryNthSelection selection =
        SelectEveryNth(BoxInteger(c.firstRowBox), BoxInteger(c.intervalBox), lastRow,
                       window_.chapterModel()->rowCount());
    // The box is corrected only when the selection cut its last row short, never raised.
    if (selection.lastRow < lastRow) c.lastRowBox->setText(QString::number(selection.lastRow));
    // An interval below 1 is refused too: it could never reach a second row.
    if (selection.intervalTooWide) {
        return Refuse(QStringLiteral("哥们，间隔设的太大啦！\r\n(3秒后自动关闭)"));
    }
    c.chapterList->highlightRows(selection.positions);
    // Scrolls to the first highlighted row so the selection comes into view.
    if (!selection.positions.empty()) c.chapterList->scrollToRow(selection.positions.front());
}

void ChapterListCommands::toggleHighlightedClicked() {
    const std::vector<int> rows = window_.controls().chapterList->highlightedRows();
    if (rows.empty()) return;
    ChapterListModel* model = window_.chapterModel();
    ToggleRows(model->table(), rows);
    // Refreshes from the front to the back of the returned rows, which covers all of them when
    // they come in ascending order.
    model->refreshRows(rows.front(), rows.back());
}

void ChapterListCommands::deleteHighlightedClicked() {
    const std::vector<int> rows = window_.controls().chapterList->highlightedRows();
    if (rows.empty()) return;
    // Deleting changes the row count, so it goes through restructure rather than a row refresh.
    restructure([&rows](ChapterTable& table) { DeleteRows(table, rows); });
}

void ChapterListCommands::moveClicked(MoveDirection direction) {
    const std::vector<int> rows = window_.controls().chapterList->highlightedRows();
    // No highlight is refused here, while toggle and delete simply return.
    if (rows.empty()) return RefuseJoke();
    // Asked over the main window, where the user just clicked; the rule window may be hidden.
    const std::optional<int> distance =
        AskInteger(&window_, QStringLiteral("请输入需要移动的行数：（正整数）"),
                   QStringLiteral("输入行数"), QStringLiteral("1"));
    if (!distance) return;
    // Zero, a negative number or a text with no leading integer is refused.
    if (*distance < 1) return RefuseJoke();
    std::optional<std::vector<int>> moved;
    // The table is edited inside restructure; moved receives the rows' new positions, or nothing
    // when the move could not be made.
    restructure(
        [&](ChapterTable& table) { moved = MoveSelectedRows(table, rows, direction, *distance); });
    // Upwards from the top row: nothing moved, and the rows stay highlighted.
    ChapterListView* list = window_.controls().chapterList;
    if (!moved) {
        list->highlightRows(rows);
        return RefuseJoke();
    }
    list->highlightRows(*moved);
    if (!moved->empty()) {
        // Scrolls to the leading edge of the moved block: its top row when moving up, its bottom
        // row when moving down.
        list->scrollToRow(direction == MoveDirection::kUp ? moved->front() : moved->back());
    }
}

void ChapterListCommands::rowDoubleClicked(int row, int column) {
    // The number column does nothing; any other column opens the row's chapter file when one
    // exists.
    if (column == ChapterListModel::kNumberColumn) return;
    std::error_code error;
    const std::filesystem::path file =
        std::filesystem::absolute(ChapterFileInFolder(window_.bookPaths().folder, row), error);
    // A chapter not saved yet has no regular file, so nothing opens; an error from either
    // filesystem call also ends quietly.
    if (error || !std::filesystem::is_regular_file(file, error)) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

void ChapterListCommands::restructure(const std::function<void(ChapterTable&)>& edit) {
    ChapterListView* list = window_.controls().chapterList;
    // Read before the edit so the view can be put back where the reader was once the rows change.
    const int position = list->verticalScrollBar()->value();
    window_.chapterModel()->restructure(edit);
    // The reset lays the rows out later; the scroll range must hold the old position now.
    list->doItemsLayout();
    list->verticalScrollBar()->setValue(position);
}

}  // namespace lorvane

/*
 * Keeps the shelf's books and, row for row beside them, the latest report and progress of a run,
 * and derives each cell from the two on request. Setting a report or progress emits dataChanged
 * across the whole row; replacing the books resets the model and clears every entry. The tooltip
 * and sort role go through display, except the time column, which sorts by seconds, and the
 * new-chapters column, which sorts unchecked books as -1. ShelfFilter sorts by that role.
 */
#include "ui/shelf_model.h"

#include <QDateTime>
#include <chrono>

#include "core/download/download_texts.h"
#include "core/shelf/shelf_texts.h"
#include "ui/qt_text.h"

namespace lorvane {
namespace {

const QString kHeaders[ShelfModel::kColumnCount] = {
    QStringLiteral("书名"),   QStringLiteral("作者"),   QStringLiteral("网站"),
    QStringLiteral("已下载"), QStringLiteral("新章节"), QStringLiteral("最后更新"),
    QStringLiteral("状态")};

// The file clock is turned into the system clock first, because file_time_type's epoch is not
// necessarily the one QDateTime's seconds count from.
qint64 SecondsSinceEpoch(std::filesystem::file_time_type time) {
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

// What a book holds after the run so far: its saved chapters, and the new ones once checked.
int SavedChapters(const ShelfBook& book, const ShelfBookReport& report) {
    // After an update the count is what it found already saved plus what it downloaded: 120 saved
    // before and 5 downloaded shows 125.
    if (!report.updated) return book.savedChapters;
    return report.update.progress.alreadySaved + report.update.progress.downloaded;
}

// Whether the run has found how many chapters are new.
bool Checked(const ShelfBookReport& report) {
    // A book reported kFailed or kStopped without an update counts as unchecked, so its
    // new-chapters cell stays empty.
    return report.state == ShelfBookState::kChecked || report.state == ShelfBookState::kUpdating ||
           report.state == ShelfBookState::kDone || report.updated;
}

// The new chapters not saved yet.
int NewChapters(const ShelfBookReport& report) {
    if (!report.updated) return report.comparison.newChapters;
    // After an update the new chapters are those posted but not downloaded: 8 posted and 5
    // downloaded leave 3, failed or not reached.
    return report.update.progress.posted - report.update.progress.downloaded;
}

}  // namespace

ShelfModel::ShelfModel(QObject* parent) : QAbstractTableModel(parent) {}

void ShelfModel::setBooks(std::vector<ShelfBook> books) {
    beginResetModel();
    books_ = std::move(books);
    // One entry per book, so a row indexes both vectors alike.
    entries_.assign(books_.size(), Entry{});
    endResetModel();
}

void ShelfModel::clearReports(const std::vector<int>& rows) {
    for (int row : rows) {
        entries_[static_cast<size_t>(row)] = Entry{};
        rowChanged(row);
    }
}

void ShelfModel::setReport(int row, ShelfBookReport report) {
    if (report.updated) {
        // The update has written the book's index.
        std::error_code error;
        // On an error the book keeps its earlier time; the report is set either way.
        const auto changed = std::filesystem::last_write_time(
            BookIndexPath(books_[static_cast<size_t>(row)].folder), error);
        if (!error) books_[static_cast<size_t>(row)].lastChanged = changed;
    }
    entries_[static_cast<size_t>(row)].report = std::move(report);
    rowChanged(row);
}

void ShelfModel::setProgress(int row, const BookRunProgress& progress) {
    entries_[static_cast<size_t>(row)].progress = progress;
    rowChanged(row);
}

void ShelfModel::rowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

int ShelfModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(books_.size());
}

int ShelfModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ShelfModel::display(int row, int column) const {
    const ShelfBook& shelfBook = book(row);
    const Entry& entry = entries_[static_cast<size_t>(row)];
    switch (column) {
        case kTitleColumn:
            return FromGbk(ShelfBookName(shelfBook));
        case kAuthorColumn:
            return FromGbk(shelfBook.book.author);
        case kSiteColumn:
            return FromGbk(shelfBook.site);
        case kSavedColumn:
            return SavedChapters(shelfBook, entry.report);
        case kNewColumn:
            return Checked(entry.report) ? QVariant(NewChapters(entry.report)) : QVariant();
        case kChangedColumn:
            return QDateTime::fromSecsSinceEpoch(SecondsSinceEpoch(shelfBook.lastChanged))
                .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        case kStateColumn: {
            const QString state = FromGbk(ShelfStateText(shelfBook, entry.report));
            // The count is added only while updating and once the posted total is known: 3
            // downloaded and 1 failed of 10 posted gives the state text followed by 4/10.
            if (entry.report.state != ShelfBookState::kUpdating || entry.progress.posted == 0) {
                return state;
            }
            return QStringLiteral("%1 %2/%3")
                .arg(state)
                .arg(entry.progress.downloaded + entry.progress.failed)
                .arg(entry.progress.posted);
        }
        default:
            return {};
    }
}

QString ShelfModel::toolTip(int row) const {
    QString tip = display(row, kStateColumn).toString();
    // The chapters an update could not save, each with why its last attempt failed.
    const ShelfBookReport& report = entries_[static_cast<size_t>(row)].report;
    int listed = 0;
    // Rows whose failure reason is kNone are skipped; after kFailedChaptersShown listed chapters
    // the next one becomes an ellipsis line, and row indexes are shown counted from 1.
    for (const auto& [rowIndex, chapter] : report.update.unsavedRows) {
        if (chapter.failure.reason == FailureReason::kNone) continue;
        if (++listed > kFailedChaptersShown) {
            tip += QStringLiteral("\n……");
            break;
        }
        tip += QStringLiteral("\n%1 %2：%3")
                   .arg(rowIndex + 1)
                   .arg(FromGbk(chapter.title), FromGbk(FailureText(chapter.failure)));
    }
    return tip;
}

QVariant ShelfModel::sortKey(int row, int column) const {
    switch (column) {
        case kChangedColumn:
            return SecondsSinceEpoch(book(row).lastChanged);
        case kNewColumn: {
            const QVariant shown = display(row, column);
            // An empty cell sorts as -1, below a checked book with 0 new chapters.
            return shown.isValid() ? shown : QVariant(-1);
        }
        default:
            return display(row, column);
    }
}

QVariant ShelfModel::data(const QModelIndex& index, int role) const {
    // A row past the end gives an empty value rather than indexing past books_.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return display(index.row(), index.column());
        case Qt::ToolTipRole:
            if (index.column() == kStateColumn || index.column() == kTitleColumn) {
                return toolTip(index.row());
            }
            return {};
        case kSortRole:
            return sortKey(index.row(), index.column());
        case Qt::TextAlignmentRole:
            if (index.column() == kSavedColumn || index.column() == kNewColumn) {
                return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            }
            return {};
        default:
            return {};
    }
}

QVariant ShelfModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return kHeaders[section];
}

ShelfFilter::ShelfFilter(ShelfModel* model, QObject* parent) : QSortFilterProxyModel(parent) {
    setSourceModel(model);
    setSortRole(ShelfModel::kSortRole);
    // Column -1 makes the filter match the text in any column.
    setFilterKeyColumn(-1);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Text compares by locale rather than by code point.
    setSortLocaleAware(true);
}

}  // namespace lorvane

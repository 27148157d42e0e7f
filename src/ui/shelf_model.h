// The bookshelf as a Qt model: one row per book of the work folder, with the columns "书名",
// "作者", "网站", "已下载", "新章节", "最后更新" and "状态". What a check or an update finds is set
// per book as the run reports it. Sorting sorts numbers and times as such; the filter matches every
// column.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <vector>

#include "core/shelf/shelf_books.h"
#include "core/shelf/shelf_run.h"

namespace lorvane {

class ShelfModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        kTitleColumn,
        kAuthorColumn,
        kSiteColumn,
        kSavedColumn,
        kNewColumn,
        kChangedColumn,
        kStateColumn,
        kColumnCount
    };
    // The role sorting uses: numbers and times as numbers.
    static constexpr int kSortRole = Qt::UserRole;

    explicit ShelfModel(QObject* parent = nullptr);

    void setBooks(std::vector<ShelfBook> books);
    const std::vector<ShelfBook>& books() const { return books_; }
    const ShelfBook& book(int row) const { return books_[static_cast<size_t>(row)]; }
    const ShelfBookReport& report(int row) const {
        return entries_[static_cast<size_t>(row)].report;
    }

    // A run has begun over some books: their earlier findings go.
    void clearReports(const std::vector<int>& rows);
    void setReport(int row, ShelfBookReport report);
    // The book being updated has saved this much of its new chapters.
    void setProgress(int row, const BookRunProgress& progress);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    struct Entry {
        ShelfBookReport report;
        BookRunProgress progress;  // of its update under way
    };
    // The failed chapters a tooltip names at most.
    static constexpr int kFailedChaptersShown = 20;

    QVariant display(int row, int column) const;
    // The state, and the chapters an update left unsaved with their reasons.
    QString toolTip(int row) const;
    QVariant sortKey(int row, int column) const;
    void rowChanged(int row);

    std::vector<ShelfBook> books_;
    std::vector<Entry> entries_;
};

// The shelf as shown: sorted by any column, filtered by the text typed (in any column, any case).
class ShelfFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit ShelfFilter(ShelfModel* model, QObject* parent = nullptr);
};

}  // namespace lorvane

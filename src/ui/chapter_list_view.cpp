#include "ui/chapter_list_view.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <algorithm>

#include "ui/chapter_list_model.h"

namespace lorvane {

ChapterListView::ChapterListView(ChapterListModel* model, QWidget* parent)
    : QTreeView(parent), model_(model) {
    setModel(model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);  // keeps ten thousand rows as quick as ten
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);

    QHeaderView* heading = header();
    heading->setStretchLastSection(false);
    heading->setSectionsMovable(false);
    heading->setMinimumSectionSize(0);
    heading->resizeSection(ChapterListModel::kNumberColumn, 70);
    heading->resizeSection(ChapterListModel::kTitleColumn, 300);
    heading->resizeSection(ChapterListModel::kAddressColumn, 0);
    heading->resizeSection(ChapterListModel::kStatusColumn, 80);
    setColumnHidden(ChapterListModel::kAddressColumn, true);
}

std::vector<int> ChapterListView::highlightedRows() const {
    // Read from the selection's ranges: asking the selection model for its selected rows tests
    // every row against every range, which takes seconds for thousands of separate rows. Rows are
    // always selected whole, so a range's rows are highlighted rows.
    std::vector<int> rows;
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ChapterListView::setRowHighlighted(int row, bool highlighted) {
    if (row < 0 || row >= model_->rowCount()) return;
    selectionModel()->select(model_->index(row, 0), (highlighted ? QItemSelectionModel::Select
                                                                 : QItemSelectionModel::Deselect) |
                                                        QItemSelectionModel::Rows);
}

void ChapterListView::changeHighlight(const std::vector<int>& rows, bool highlighted) {
    if (rows.empty()) return;
    const int count = model_->rowCount();
    const int lastColumn = model_->columnCount() - 1;
    std::vector<int> sorted(rows);
    std::sort(sorted.begin(), sorted.end());
    // Runs of neighbouring rows become one range each, already as wide as the row: asking the
    // selection model to widen them (its Rows flag) merges each into all the others, which takes
    // seconds for thousands of separate rows.
    QItemSelection selection;
    for (size_t at = 0; at < sorted.size();) {
        const int first = sorted[at];
        int last = first;
        while (++at < sorted.size() && sorted[at] <= last + 1) last = sorted[at];
        const int from = std::max(first, 0);
        const int to = std::min(last, count - 1);
        if (from <= to) selection.select(model_->index(from, 0), model_->index(to, lastColumn));
    }
    selectionModel()->select(
        selection, highlighted ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void ChapterListView::clearHighlight() {
    selectionModel()->clearSelection();
}

void ChapterListView::scrollToRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    scrollTo(model_->index(row, 0));
}

void ChapterListView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex hit = indexAt(event->position().toPoint());
    QTreeView::mouseDoubleClickEvent(event);
    if (hit.isValid()) emit rowDoubleClicked(hit.row(), hit.column());
}

}  // namespace lorvane

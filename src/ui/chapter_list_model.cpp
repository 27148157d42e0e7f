/*
 * Shows the ChapterTable as four columns, reading each cell from a copy of the table's row
 * whenever a view asks. Whole-table changes go through setRows or restructure between reset
 * notifications, while cell changes are repainted through refreshRows. Only the check mark in the
 * number column can be edited.
 */
#include "ui/chapter_list_model.h"

#include "core/download/download_texts.h"
#include "ui/qt_text.h"

namespace lorvane {

ChapterListModel::ChapterListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ChapterListModel::setRows(std::vector<ChapterRow> rows) {
    // Views must hear of the reset before the table changes, or they may ask for rows it no longer
    // has.
    beginResetModel();
    table_.SetRows(std::move(rows));
    endResetModel();
}

void ChapterListModel::clear() {
    setRows({});
}

void ChapterListModel::restructure(const std::function<void(ChapterTable&)>& edit) {
    beginResetModel();
    edit(table_);
    endResetModel();
}

void ChapterListModel::refreshRows(int first, int last) {
    // Clamps the range to existing rows: with 10 rows, refreshRows(-3, 12) repaints rows 0 to 9,
    // while an empty table or a range wholly outside gives first > last and no signal.
    const int rows = table_.RowCount();
    first = std::max(first, 0);
    last = std::min(last, rows - 1);
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
}

int ChapterListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : table_.RowCount();
}

int ChapterListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ChapterListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) {
        return column == kStatusColumn ? QVariant(Qt::AlignCenter)
                                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Apart from alignment, only the display text, the number column's check state and the status
    // column's tooltip have values; every other role gives an empty QVariant.
    const bool statusTip = role == Qt::ToolTipRole && column == kStatusColumn;
    if (role != Qt::DisplayRole && !(role == Qt::CheckStateRole && column == kNumberColumn) &&
        !statusTip) {
        return {};
    }
    const ChapterRow row = table_.Row(index.row());
    // Why the latest attempt failed: a throttle page, a broken rule, a dead site...
    if (statusTip) {
        // No tooltip when the row has no recorded failure.
        if (row.failure.reason == FailureReason::kNone) return {};
        return FromGbk(FailureText(row.failure));
    }
    if (role == Qt::CheckStateRole) return row.checked ? Qt::Checked : Qt::Unchecked;
    switch (column) {
        case kNumberColumn:
            return FromGbk(row.number);
        case kTitleColumn:
            return FromGbk(row.title);
        case kAddressColumn:
            return FromGbk(row.address);
        case kStatusColumn:
            return FromGbk(StatusText(row.status, row.attempt));
        default:
            return {};
    }
}

QVariant ChapterListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) {
        return section == kStatusColumn ? QVariant(Qt::AlignCenter)
                                        : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return {};
    switch (section) {
        case kNumberColumn:
            return QStringLiteral("选择");
        case kTitleColumn:
            return QStringLiteral("章节名");
        case kAddressColumn:
            return QStringLiteral("章节网址");
        case kStatusColumn:
            return QStringLiteral("下载状态");
        default:
            return {};
    }
}

Qt::ItemFlags ChapterListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only the number column shows a check box.
    if (index.column() == kNumberColumn) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool ChapterListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kNumberColumn || role != Qt::CheckStateRole) {
        return false;
    }
    // Any value other than Qt::Checked, partial included, clears the mark.
    const bool checked = value.toInt() == Qt::Checked;
    // When the table refuses the change, the row is not repainted and the view is told the edit
    // failed.
    if (!table_.SetChecked(index.row(), checked)) return false;
    refreshRows(index.row(), index.row());
    return true;
}

}  // namespace lorvane

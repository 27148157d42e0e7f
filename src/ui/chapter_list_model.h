// The chapter list as a Qt model over the core's ChapterTable. Columns: "选择" (row number and the
// check mark as the check box), "章节名", "章节网址" and "下载状态", whose tooltip says why the
// row's latest attempt failed. The check mark lives in the table; the highlight is the view's own
// selection and never touches it.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "core/chapters/chapter_table.h"

namespace lorvane {

class ChapterListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { kNumberColumn, kTitleColumn, kAddressColumn, kStatusColumn, kColumnCount };

    explicit ChapterListModel(QObject* parent = nullptr);

    // Workers change statuses and check marks through the table from any thread (they must be
    // finished before the model goes: the download shutdown sees to that); the run hands each
    // change over, and refreshRows repaints the row on the model's thread.
    ChapterTable& table() { return table_; }
    const ChapterTable& table() const { return table_; }

    // Owner thread only.
    void setRows(std::vector<ChapterRow> rows);
    void clear();
    // Inserts, deletes or moves rows through `edit`; views reset (the caller restores highlights).
    void restructure(const std::function<void(ChapterTable&)>& edit);
    // Repaints rows whose cells were changed in bulk (check marks, numbers); highlights stay.
    void refreshRows(int first, int last);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  private:
    ChapterTable table_;
};

}  // namespace lorvane

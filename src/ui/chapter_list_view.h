// The chapter list on screen (`超级列表框1`): a report-style list with a check box per row and
// several rows highlighted at once. The highlight is the view's selection, read and set here as
// ascending row positions; the check marks belong to the model.
#pragma once

#include <QTreeView>
#include <vector>

namespace lorvane {

class ChapterListModel;

class ChapterListView : public QTreeView {
    Q_OBJECT
  public:
    explicit ChapterListView(ChapterListModel* model, QWidget* parent = nullptr);

    ChapterListModel* chapterModel() const { return model_; }

    std::vector<int> highlightedRows() const;
    void setRowHighlighted(int row, bool highlighted);
    // Adds the rows to the highlight in one step (quick for thousands of rows).
    void highlightRows(const std::vector<int>& rows) { changeHighlight(rows, true); }
    // Adds the rows to the highlight, or takes them out of it, in one step.
    void changeHighlight(const std::vector<int>& rows, bool highlighted);
    void clearHighlight();
    void scrollToRow(int row);

  signals:
    // A double click with the row and column under the pointer.
    void rowDoubleClicked(int row, int column);

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    ChapterListModel* model_;
};

}  // namespace lorvane

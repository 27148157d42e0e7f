// The bookshelf window ("书架"): one row per book of the work folder (书名, 作者, 网站, 已下载,
// 新章节, 最后更新, 状态), sortable by any column and filtered by what is typed above it.
// "检查更新" finds the new chapters of the selected books (all when none is selected) without
// downloading; "更新" downloads them, one book after another, with the book's and the whole run's
// progress, "暂停" and "停止"; "打开" loads a book into the main window (or, for a book whose
// site has no rule, offers to make one from its pages); "打开文件夹" shows its
// folder in the file manager; "删除" moves a book's folder and merged files to the desktop's trash
// after asking. The books are read again whenever the window is shown and no run is under way.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace lorvane {

class MainWindow;
class ShelfFilter;
class ShelfModel;
class ShelfRunJob;
class WorkerPool;
struct ShelfBookReport;
struct BookRunProgress;

struct ShelfWindowControls {
    QLineEdit* filterBox;         // 编辑框_筛选
    QTableView* table;            // 表格_书架
    QPushButton* checkButton;     // 按钮_检查更新
    QPushButton* updateButton;    // 按钮_更新
    QPushButton* pauseButton;     // 按钮_暂停继续
    QPushButton* stopButton;      // 按钮_停止
    QPushButton* openButton;      // 按钮_打开
    QPushButton* folderButton;    // 按钮_打开文件夹
    QPushButton* deleteButton;    // 按钮_删除
    QProgressBar* bookProgress;   // 进度条_本书: the chapters of the book being updated
    QProgressBar* totalProgress;  // 进度条_全部: the books of the run
    QLabel* statusLabel;          // 标签_书架状态
};

class ShelfWindow : public QWidget {
    Q_OBJECT
  public:
    // `main` loads the books opened here and is held while an update writes books; `pool` is the
    // program's one pool. Both outlive this window.
    ShelfWindow(MainWindow& main, WorkerPool& pool, QWidget* parent);
    ~ShelfWindow() override;

    const ShelfWindowControls& controls() const { return controls_; }
    ShelfModel* model() const { return model_; }
    bool running() const { return job_ != nullptr; }

    // Reads the books of the work folder again; not during a run.
    void reload();
    void checkClicked();
    void updateClicked();
    void pauseOrContinue();
    void stopClicked();
    void openClicked();
    void openFolderClicked();
    void deleteClicked();

  signals:
    // A run has ended and its summary is in the status line.
    void runEnded();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    // Near the main window, within the screen's free area.
    void placeOnScreen();
    // The model's rows of the selected books, in the order shown; all when none is selected.
    std::vector<int> chosenRows(bool allWhenNone) const;
    void startRun(bool update);
    void bookChanged(int book, const ShelfBookReport& report);
    void updateProgress(int book, const BookRunProgress& progress);
    void showBookProgress(const BookRunProgress& progress);
    void runFinished();
    void setRunning(bool running);
    void showCounts();
    // The enabled states of the buttons that act on the selection.
    void selectionChanged();

    MainWindow& main_;
    WorkerPool& pool_;
    ShelfWindowControls controls_{};
    ShelfModel* model_;
    ShelfFilter* filter_;
    std::unique_ptr<ShelfRunJob> job_;
    bool updating_ = false;     // the run downloads (else it only checks)
    std::vector<int> runRows_;  // the model's row of each book of the run
    int booksEnded_ = 0;
    // The main window's fetch and download buttons, held off while an update writes books.
    bool fetchWasEnabled_ = false;
    bool downloadWasEnabled_ = false;
};

}  // namespace lorvane

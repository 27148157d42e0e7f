// The main window: the chapter-list address, the status line, the chapter list and its commands,
// the book's title and author, the download and merge commands, and the button that shows the
// rule window docked at its right edge.
//
// The download run (DownloadController) and the chapter list commands (ChapterListCommands) live
// in files of their own; the window creates them and they connect the controls they serve. Workers
// write rows through chapterModel()->table(); the commands change rows with
// ChapterListModel::restructure() or refreshRows() and the highlight with ChapterListView.
// setDownloading() switches the enabled states of a run, and the download shutdown is run when the
// window goes, before the rule window is destroyed.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "core/book/book_update.h"
#include "core/rules/rule_file.h"
#include "ui/growing_layout.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWebEngineView;

namespace lorvane {

class BackgroundJob;
class ChapterListCommands;
class ChapterListFetchJob;
class DownloadController;
class ChapterListModel;
class ChapterListView;
class RuleWindow;
class RuleWorkbench;
class ShelfWindow;
class WorkerPool;
struct ChapterListResult;
struct RuleProposal;

// The sample address shown at first start: a book's chapter-list page on the site of "易读".
extern const char kSampleChapterListAddress[];
// The settings file's key for "同时生成EPUB": "1" when ticked.
extern const char kEpubSetting[];

struct MainWindowControls {
    QLineEdit* addressBox;                 // 编辑框_章节列表网址
    QLabel* statusLabel;                   // 标签4
    ChapterListView* chapterList;          // 超级列表框1
    QLineEdit* prefixBox;                  // 编辑框_相对网址 (hidden)
    QWebEngineView* browser;               // 互联网浏览器1 (hidden, disabled)
    QPushButton* markAllButton;            // 按钮_全选
    QPushButton* invertAllButton;          // 按钮_反选
    QLineEdit* firstRowBox;                // 编辑框_首行
    QLineEdit* intervalBox;                // 编辑框_间隔
    QLineEdit* lastRowBox;                 // 编辑框_尾行
    QPushButton* everyNthButton;           // 按钮_间选
    QPushButton* toggleHighlightedButton;  // 按钮_取消选择
    QPushButton* deleteHighlightedButton;  // 按钮_删除选择
    QPushButton* moveUpButton;             // 按钮_上移
    QPushButton* moveDownButton;           // 按钮_下移
    QPushButton* ruleToggleButton;         // 按钮_选择规则
    QPushButton* fetchButton;              // 按钮_获取章节标题
    QLabel* titleLabel;                    // 标签_书名
    QLabel* authorLabel;                   // 标签_作者
    QPushButton* downloadButton;           // 按钮_下载章节内容
    QPushButton* pauseButton;              // 按钮_暂停继续
    QPushButton* stopButton;               // 按钮_停止
    QCheckBox* autoMergeBox;               // 选择框_合并
    QCheckBox* epubBox;                    // 选择框_EPUB: the merge also writes an EPUB
    QCheckBox* pageCaptureBox;             // 选择框_页面抓取
    QPushButton* mergeButton;              // 按钮_合并
    QPushButton* exitButton;               // 按钮_退出
    QSpinBox* perSiteBox;                  // 数值框_同站并发: requests at once to one site
    QLabel* workFolderLabel;               // 标签_工作文件夹: where the books are written
    QPushButton* openFolderButton;         // 按钮_打开文件夹: shows it in the file manager
    QPushButton* shelfButton;              // 按钮_书架: opens the bookshelf
};

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    // Creates the window and the hidden rule window, docks it and runs the rule start-up. `pool`
    // is the program's one worker pool; it must outlive the window.
    explicit MainWindow(WorkerPool& pool, QWidget* parent = nullptr);
    // Runs the download shutdown, then destroys the rule window.
    ~MainWindow() override;

    const MainWindowControls& controls() const { return controls_; }
    ChapterListModel* chapterModel() const { return chapterModel_; }
    RuleWindow* ruleWindow() const { return ruleWindow_; }
    // The rule workbench, once "规则工作台" has opened it; nullptr before.
    RuleWorkbench* ruleWorkbench() const { return ruleWorkbench_; }
    DownloadController* downloadController() const { return downloadController_; }
    // The bookshelf, once "书架" has opened it; nullptr before.
    ShelfWindow* shelfWindow() const { return shelfWindow_; }

    // Run when the window goes, before the rule window is destroyed: stops a running download and
    // waits for it. The download controller sets it.
    void setDownloadShutdown(std::function<void()> shutdown);

    // The status line `标签4`.
    void setStatus(const QString& text);
    // The book title and author as the fetch wrote them, in GBK.
    std::string bookTitle() const;
    std::string bookAuthor() const;
    // The folder and merged book of the list on screen (book_place.h), and its index; before any
    // list, the title's folder and no index.
    BookPaths bookPaths() const;
    const PreparedBook& book() const { return book_; }
    // The rule of the chapter list on screen: the rule window's boxes while they show the rule the
    // list was fetched with, otherwise that rule as the fetch took it. A download uses this, never
    // a rule that another address has brought up since.
    DownloadRule listRule() const;

    // Fills the rule list, shows the first rule and looks up the rule for the address box.
    void ruleStartUp();
    // Selects and shows the rule for the site of the address box, and says whether there is one.
    void lookUpRule();
    // The enabled states of a download run (true from its start until its end) and of idle.
    // A new list cannot be fetched during a run: the run's tasks know their rows by position and
    // would write the old book's progress into the new list.
    void setDownloading(bool downloading);

    // The click handler of `按钮_获取章节标题`: clears the list and starts the fetch, abandoning
    // one still under way.
    void fetchChapterListClicked();
    // Loads a book downloaded before (the bookshelf's "打开"): its chapter-list address (GBK) in
    // the address box, which brings up its site's rule, and its list fetched, the chapters saved
    // shown as "已下载". Not during a download.
    void openBook(const std::string& listAddress);
    bool fetching() const { return fetchJob_ != nullptr; }
    // Docks the rule window 5 px right of this window and 40 px below its top; where the screen
    // has no room for it there, on the left, or else over this window's chapter list.
    void dockRuleWindow();
    // The handler of `按钮_选择规则`.
    void toggleRuleWindow();
    // The rule window's "自动生成规则": proposes a rule for the address box's site off the
    // window's thread, with its progress in the status line; a rule that passed its trial goes
    // into the rule window's boxes and the workbench opens on it.
    void proposeRuleClicked();
    // The same for a book whose site has no rule (the bookshelf's offer): its chapter-list address
    // (GBK) in the address box, the rule window shown, and the proposal started.
    void proposeRuleFor(const std::string& listAddress);

  signals:
    // A chapter list fetch has ended and its notice has closed; the window is idle again.
    void chapterListFetchEnded();
    // A proposal has ended: its rule is in the boxes (and the workbench open), or its failure
    // has been reported.
    void ruleProposalEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void buildControls();
    void orderTabStops();
    // The work folder in its label, shortened in the middle to the label's width.
    void showWorkFolder();
    // A rule added in the rule window may be the one for the address on screen.
    void ruleAdded();
    // Opens the rule workbench, made on first use, or brings it to the front.
    void showRuleWorkbench();
    // Opens the bookshelf, made on first use, or brings it to the front.
    void showShelf();
    // `listAddress` is the address the list was fetched from (GBK).
    void showFetchResult(const ChapterListResult& result, const std::string& listAddress);
    void showProposal(const RuleProposal& proposal);
    void endFetch();
    // A fetch under way is stopped and its result dropped.
    void abandonFetch();
    // The address box has changed: a fetch under way is abandoned and the rule looked up.
    void addressChanged();
    // The rule the rule window shows now, with its name.
    DownloadRule shownRule() const;
    void exitProgram();

    MainWindowControls controls_{};
    GrowingLayout layout_;
    ChapterListModel* chapterModel_ = nullptr;
    RuleWindow* ruleWindow_ = nullptr;
    RuleWorkbench* ruleWorkbench_ = nullptr;
    WorkerPool& pool_;
    ShelfWindow* shelfWindow_ = nullptr;
    ChapterListFetchJob* fetchJob_ = nullptr;  // the fetch under way
    BackgroundJob* proposalJob_ = nullptr;     // the proposal under way
    DownloadRule listRule_;                    // the rule the list on screen was fetched with
    PreparedBook book_;                        // the folder of the list on screen
    DownloadController* downloadController_ = nullptr;
    ChapterListCommands* listCommands_ = nullptr;
    std::function<void()> downloadShutdown_;
    bool showingFetchResult_ = false;  // the notice of a finished fetch is up
};

}  // namespace lorvane

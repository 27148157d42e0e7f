/*
 * Shows the shelf through a sort-and-filter proxy over ShelfModel and runs checks or updates of
 * the chosen books through a ShelfRunJob, whose signals name books by position in runRows_, the
 * model rows taken when the run began. During a run check, update, open and delete are disabled,
 * and an update also disables the main window's fetch and download buttons, putting them back
 * afterwards. The shelf is read again from the work folder on each show and after a delete, but
 * not while a run is on.
 */
#include "ui/shelf_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <set>

#include "core/book/book_place.h"
#include "core/files/settings_file.h"
#include "core/files/trash.h"
#include "core/rules/rule_file.h"
#include "core/shelf/shelf_books.h"
#include "core/shelf/shelf_texts.h"
#include "ui/control_factory.h"
#include "ui/download_controller.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/shelf_model.h"
#include "ui/shelf_run_job.h"
#include "ui/timed_notice.h"

namespace lorvane {
namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

QProgressBar* ProgressBar(QWidget* parent, const char* name, const QString& format) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromUtf8(name));
    bar->setFormat(format);
    bar->setTextVisible(false);  // until a run gives it something to count
    return bar;
}

// The files a book has in the work folder: its folder, and the merged book and EPUB beside it
// when the folder is the book's own place.
std::vector<std::filesystem::path> BookFiles(const ShelfBook& book) {
    // The merged files are looked for only when the book has no problem or only lacks a rule; an
    // existence check that errors leaves the file out.
    std::vector<std::filesystem::path> files = {book.folder};
    if (book.problem == ShelfProblem::kNone || book.problem == ShelfProblem::kNoRule) {
        const BookPaths paths = ChooseBookPlace(book.book).paths;
        if (paths.folder == book.folder) {
            for (const std::filesystem::path& file : {paths.book, paths.epub}) {
                std::error_code error;
                if (std::filesystem::exists(file, error)) files.push_back(file);
            }
        }
    }
    return files;
}

// Whether a book's part of the run is over: a checked book has ended for a check, but in an update
// its download is still ahead.
bool Ended(const ShelfBookReport& report, bool updating) {
    switch (report.state) {
        case ShelfBookState::kDone:
        case ShelfBookState::kFailed:
        case ShelfBookState::kStopped:
            return true;
        case ShelfBookState::kChecked:
            return !updating;
        default:
            return false;
    }
}

}  // namespace

ShelfWindow::ShelfWindow(MainWindow& main, WorkerPool& pool, QWidget* parent)
    : QWidget(parent, Qt::Window),
      main_(main),
      pool_(pool),
      model_(new ShelfModel(this)),
      filter_(new ShelfFilter(model_, this)) {
    setObjectName(QStringLiteral("书架窗口"));
    setWindowTitle(QStringLiteral("书架"));
    UseWindowFont(this);
    buildControls();
    placeOnScreen();
    setRunning(false);
}

ShelfWindow::~ShelfWindow() = default;

void ShelfWindow::buildControls() {
    ShelfWindowControls& c = controls_;
    c.filterBox = new QLineEdit(this);
    c.filterBox->setObjectName(QStringLiteral("编辑框_筛选"));
    c.filterBox->setPlaceholderText(QStringLiteral("输入书名、作者或网站筛选"));
    c.filterBox->setClearButtonEnabled(true);

    c.table = new QTableView(this);
    c.table->setObjectName(QStringLiteral("表格_书架"));
    c.table->setModel(filter_);
    c.table->setSortingEnabled(true);
    // Sorting goes through the proxy, so the model's rows keep their shelf order.
    c.table->sortByColumn(ShelfModel::kTitleColumn, Qt::AscendingOrder);
    c.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    c.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.table->setWordWrap(false);
    c.table->verticalHeader()->hide();
    // The last column, 状态, has no set width and takes the rest.
    c.table->horizontalHeader()->setStretchLastSection(true);
    c.table->setColumnWidth(ShelfModel::kTitleColumn, 180);
    c.table->setColumnWidth(ShelfModel::kAuthorColumn, 90);
    c.table->setColumnWidth(ShelfModel::kSiteColumn, 130);
    c.table->setColumnWidth(ShelfModel::kSavedColumn, 60);
    c.table->setColumnWidth(ShelfModel::kNewColumn, 60);
    c.table->setColumnWidth(ShelfModel::kChangedColumn, 120);

    c.checkButton = Button(this, "按钮_检查更新", QStringLiteral("检查更新"));
    c.updateButton = Button(this, "按钮_更新", QStringLiteral("更新"));
    c.pauseButton = Button(this, "按钮_暂停继续", QStringLiteral("暂停"));
    c.stopButton = Button(this, "按钮_停止", QStringLiteral("停止"));
    c.openButton = Button(this, "按钮_打开", QStringLiteral("打开"));
    c.folderButton = Button(this, "按钮_打开文件夹", QStringLiteral("打开文件夹"));
    c.deleteButton = Button(this, "按钮_删除", QStringLiteral("删除"));
    c.checkButton->setToolTip(
        QStringLiteral("查看选中的书（没有选中时是所有的书）有没有新章节，不下载"));
    c.updateButton->setToolTip(
        QStringLiteral("下载选中的书（没有选中时是所有的书）的新章节，一本接一本，并合并全本"));
    c.openButton->setToolTip(QStringLiteral("在主窗口获取这本书的章节目录"));
    c.deleteButton->setToolTip(QStringLiteral("把书的文件夹和合并好的书移到回收站"));

    c.bookProgress = ProgressBar(this, "进度条_本书", QStringLiteral("本书 %v/%m 章"));
    c.totalProgress = ProgressBar(this, "进度条_全部", QStringLiteral("全部 %v/%m 本"));
    c.statusLabel = new QLabel(this);
    c.statusLabel->setObjectName(QStringLiteral("标签_书架状态"));
    c.statusLabel->setTextFormat(Qt::PlainText);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {c.checkButton, c.updateButton, c.pauseButton, c.stopButton}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    for (QPushButton* button : {c.openButton, c.folderButton, c.deleteButton}) {
        buttons->addWidget(button);
    }
    auto* progress = new QHBoxLayout;
    progress->addWidget(c.bookProgress);
    progress->addWidget(c.totalProgress);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(c.filterBox);
    layout->addWidget(c.table, 1);
    layout->addLayout(buttons);
    layout->addLayout(progress);
    layout->addWidget(c.statusLabel);

    // Each keystroke filters at once; the text is matched literally, not as a pattern.
    connect(c.filterBox, &QLineEdit::textChanged, filter_,
            &QSortFilterProxyModel::setFilterFixedString);
    connect(c.checkButton, &QPushButton::clicked, this, [this] { checkClicked(); });
    connect(c.updateButton, &QPushButton::clicked, this, [this] { updateClicked(); });
    connect(c.pauseButton, &QPushButton::clicked, this, [this] { pauseOrContinue(); });
    connect(c.stopButton, &QPushButton::clicked, this, [this] { stopClicked(); });
    connect(c.openButton, &QPushButton::clicked, this, [this] { openClicked(); });
    connect(c.folderButton, &QPushButton::clicked, this, [this] { openFolderClicked(); });
    connect(c.deleteButton, &QPushButton::clicked, this, [this] { deleteClicked(); });
    // A double click opens the book as the 打开 button does, going by the selection the click made.
    connect(c.table, &QTableView::doubleClicked, this, [this] { openClicked(); });
    connect(c.table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
}

void ShelfWindow::placeOnScreen() {
    // Beside the main window's top left, as large as the screen lets it be up to 820×520.
    const QRect screen = main_.screen()->availableGeometry();
    // The size leaves 40 px of width and 80 of height free: on 1024×700 it is 820×520, on an
    // 800-wide screen 760 wide.
    const QSize size(std::min(820, screen.width() - 40), std::min(520, screen.height() - 80));
    const QPoint wanted = main_.frameGeometry().topLeft() + QPoint(40, 40);
    // The clamp keeps 10 px right of the window and 40 px below it clear of the screen's edge.
    const int x = std::clamp(wanted.x(), screen.left(), screen.right() - size.width() - 10);
    const int y = std::clamp(wanted.y(), screen.top(), screen.bottom() - size.height() - 40);
    setGeometry(x, y, size.width(), size.height());
}

void ShelfWindow::reload() {
    // The books are not replaced during a run, whose reports find their rows through runRows_.
    if (running()) return;
    // A rules file that cannot be read gives no rules, and the books are still listed.
    model_->setBooks(ReadShelfBooks(".", ReadAllRules().value_or(std::vector<DownloadRule>{})));
    showCounts();
    selectionChanged();
}

void ShelfWindow::showCounts() {
    const std::vector<ShelfBook>& books = model_->books();
    const auto leftAlone = std::count_if(
        books.begin(), books.end(), [](const ShelfBook& book) { return !book.CanBeUpdated(); });
    QString text = books.empty()
                       ? QStringLiteral("书架上还没有书：下载一本书后，它就会出现在这里。")
                       : QStringLiteral("书架上有%1本书").arg(books.size());
    if (leftAlone > 0)
        text += QStringLiteral("，其中%1本不能更新（原因见“状态”一栏）").arg(leftAlone);
    controls_.statusLabel->setText(text);
}

std::vector<int> ShelfWindow::chosenRows(bool allWhenNone) const {
    std::vector<int> rows;
    const QModelIndexList selected = controls_.table->selectionModel()->selectedRows();
    // With a selection, rows are ordered by their place in the view, the set also dropping
    // duplicates, and mapped to model rows; without one, every row the filter shows is taken, so
    // hidden books stay out.
    if (!selected.isEmpty()) {
        // In the order shown.
        std::set<int> shownRows;
        for (const QModelIndex& index : selected) shownRows.insert(index.row());
        for (int shown : shownRows)
            rows.push_back(filter_->mapToSource(filter_->index(shown, 0)).row());
    } else if (allWhenNone) {
        for (int shown = 0; shown < filter_->rowCount(); ++shown) {
            rows.push_back(filter_->mapToSource(filter_->index(shown, 0)).row());
        }
    }
    return rows;
}

void ShelfWindow::checkClicked() {
    startRun(false);
}

void ShelfWindow::updateClicked() {
    startRun(true);
}

void ShelfWindow::startRun(bool update) {
    if (running()) return;
    // A check may run beside the main window, but an update writes books and waits until the main
    // window neither fetches nor downloads.
    if (update && (main_.downloadController()->running() || main_.fetching())) {
        AutoClosingNotice(QStringLiteral("书架"),
                          QStringLiteral("主窗口正在获取章节或下载，请等它结束后再更新。"),
                          kNoticeInformation);
        return;
    }
    runRows_ = chosenRows(true);
    // An empty shelf, or a filter hiding every book, starts nothing.
    if (runRows_.empty()) return;
    ShelfRequest request;
    for (int row : runRows_) request.books.push_back(model_->book(row));
    request.update = update;
    // Settings are read at each run, so a changed EPUB setting applies to the next one.
    request.run.epub = ReadSettings()[kEpubSetting] == "1";
    request.run.perSite = main_.controls().perSiteBox->value();
    // Earlier findings of these rows go first, so Ended in bookChanged counts each book once per
    // run.
    model_->clearReports(runRows_);
    updating_ = update;
    booksEnded_ = 0;
    controls_.totalProgress->setRange(0, static_cast<int>(runRows_.size()));
    controls_.totalProgress->setValue(0);
    controls_.totalProgress->setTextVisible(true);
    // An empty progress sets the book bar to 0 of 1, since showBookProgress keeps the maximum at
    // least 1.
    showBookProgress({});
    controls_.bookProgress->setTextVisible(update);
    controls_.statusLabel->setText(
        update ? QStringLiteral("正在检查并更新%1本书…").arg(runRows_.size())
               : QStringLiteral("正在检查%1本书有没有新章节…").arg(runRows_.size()));
    // The job's thread starts in its constructor, but its signals come as queued calls to this
    // thread, so none arrives before the connects below.
    job_ = std::make_unique<ShelfRunJob>(pool_, std::move(request));
    connect(job_.get(), &ShelfRunJob::bookChanged, this,
            [this](int book, const ShelfBookReport& report) { bookChanged(book, report); });
    connect(job_.get(), &ShelfRunJob::updateProgress, this,
            [this](int book, const BookRunProgress& progress) { updateProgress(book, progress); });
    connect(job_.get(), &ShelfRunJob::finished, this, [this] { runFinished(); });
    setRunning(true);
}

void ShelfWindow::bookChanged(int book, const ShelfBookReport& report) {
    const int row = runRows_[static_cast<size_t>(book)];
    // The total bar moves only when a book passes from not ended to ended, so repeated reports of
    // an ended state count once.
    const bool endedBefore = Ended(model_->report(row), updating_);
    model_->setReport(row, report);
    if (!endedBefore && Ended(report, updating_)) controls_.totalProgress->setValue(++booksEnded_);
    // A report with an update shows its totals on the book bar.
    if (report.updated) showBookProgress(report.update.progress);
    if (report.state == ShelfBookState::kUpdating) {
        // On entering kUpdating the book bar starts again at zero, its maximum the new chapters
        // the check found.
        showBookProgress({.posted = report.comparison.newChapters});
        controls_.statusLabel->setText(
            QStringLiteral("正在更新《%1》…").arg(FromGbk(ShelfBookName(model_->book(row)))));
    }
}

void ShelfWindow::updateProgress(int book, const BookRunProgress& progress) {
    model_->setProgress(runRows_[static_cast<size_t>(book)], progress);
    showBookProgress(progress);
}

void ShelfWindow::showBookProgress(const BookRunProgress& progress) {
    controls_.bookProgress->setRange(0, std::max(progress.posted, 1));
    controls_.bookProgress->setValue(progress.downloaded + progress.failed);
}

void ShelfWindow::runFinished() {
    // The flag is read before reset, as the job goes with it; its destructor joins a thread that
    // has already sent finished.
    const bool stopped = job_->stopped();
    job_.reset();
    int fresh = 0;
    int withNew = 0;
    int failed = 0;
    int saved = 0;
    // The model holds the latest report of each book of the run: fresh sums the new chapters
    // found, saved the chapters updates downloaded.
    for (int row : runRows_) {
        const ShelfBookReport& report = model_->report(row);
        if (report.state == ShelfBookState::kFailed) ++failed;
        if (report.comparison.newChapters > 0) {
            ++withNew;
            fresh += report.comparison.newChapters;
        }
        if (report.updated) saved += report.update.progress.downloaded;
    }
    QString text;
    // A stop replaces the summary, but failures are still added after it, as in 已停止 followed by
    // the count of books that failed.
    if (stopped) {
        text = QStringLiteral("已停止");
    } else if (updating_) {
        text = QStringLiteral("更新完毕：%1本书下载了%2章新章节").arg(withNew).arg(saved);
    } else {
        text = withNew == 0
                   ? QStringLiteral("检查完毕：没有新章节")
                   : QStringLiteral("检查完毕：%1本书有新章节，共%2章").arg(withNew).arg(fresh);
    }
    if (failed > 0) {
        text += updating_ ? QStringLiteral("；%1本书没有更新完整，原因见“状态”一栏").arg(failed)
                          : QStringLiteral("；%1本书无法检查，原因见“状态”一栏").arg(failed);
    }
    controls_.statusLabel->setText(text);
    setRunning(false);
    emit runEnded();
}

void ShelfWindow::pauseOrContinue() {
    if (!running()) return;
    // The run sees the flag through the request's pause pointer that the job set.
    job_->setPaused(!job_->paused());
    controls_.pauseButton->setText(job_->paused() ? QStringLiteral("继续")
                                                  : QStringLiteral("暂停"));
}

void ShelfWindow::stopClicked() {
    if (running()) job_->stop();
    // Once pressed it stays off: the run ends on its own and setRunning resets it.
    controls_.stopButton->setEnabled(false);
}

void ShelfWindow::setRunning(bool running) {
    ShelfWindowControls& c = controls_;
    c.checkButton->setEnabled(!running);
    c.updateButton->setEnabled(!running);
    c.pauseButton->setEnabled(running);
    c.stopButton->setEnabled(running);
    // The text goes back to 暂停 at every start and end, so a run never begins showing 继续.
    c.pauseButton->setText(QStringLiteral("暂停"));
    // While an update writes books, the main window starts no fetch or download of its own.
    const MainWindowControls& mainControls = main_.controls();
    // The main buttons' states are saved when an update starts and put back when it ends; a check
    // touches neither. updating_ still holds the ended run's kind at setRunning(false), so the
    // restore pairs with the save.
    if (running && updating_) {
        fetchWasEnabled_ = mainControls.fetchButton->isEnabled();
        downloadWasEnabled_ = mainControls.downloadButton->isEnabled();
        mainControls.fetchButton->setEnabled(false);
        mainControls.downloadButton->setEnabled(false);
    } else if (!running && updating_) {
        mainControls.fetchButton->setEnabled(fetchWasEnabled_);
        mainControls.downloadButton->setEnabled(downloadWasEnabled_);
    }
    selectionChanged();
}

void ShelfWindow::selectionChanged() {
    const bool one = controls_.table->selectionModel()->selectedRows().size() == 1;
    const bool any = controls_.table->selectionModel()->hasSelection();
    // Opening and deleting wait for the run to end; the folder can be opened during one.
    controls_.openButton->setEnabled(one && !running());
    controls_.folderButton->setEnabled(one);
    controls_.deleteButton->setEnabled(any && !running());
}

void ShelfWindow::openClicked() {
    const std::vector<int> rows = chosenRows(false);
    if (rows.size() != 1 || running()) return;
    const ShelfBook& book = model_->book(rows.front());
    // A book with a problem other than a missing rule cannot be opened; the notice gives the
    // reason.
    if (book.problem != ShelfProblem::kNone && book.problem != ShelfProblem::kNoRule) {
        AutoClosingNotice(QStringLiteral("书架"), FromGbk(ShelfProblemText(book)), kNoticeError);
        return;
    }
    // Opening is refused only while the main window downloads, not while it fetches.
    if (main_.downloadController()->running()) {
        AutoClosingNotice(QStringLiteral("书架"),
                          QStringLiteral("主窗口正在下载，请等它结束后再打开。"),
                          kNoticeInformation);
        return;
    }
    if (book.problem == ShelfProblem::kNoRule) {
        // A rule made from the book's own pages, tried on them, is offered in the rule window.
        const int answer = TimedNotice(
            QStringLiteral("书架"),
            QStringLiteral(
                "没有这个网站（%1）的下载规则。\r\n要根据这本书的网页自动生成一条规则吗？")
                .arg(FromGbk(book.site)),
            0, kNoticeAskYesNo);
        // Only a yes leads to proposeRuleFor; any other answer leaves things as they are.
        if (answer == kNoticeYes) main_.proposeRuleFor(book.book.listAddress);
        return;
    }
    main_.openBook(book.book.listAddress);
}

void ShelfWindow::openFolderClicked() {
    const std::vector<int> rows = chosenRows(false);
    if (rows.size() != 1) return;
    const std::filesystem::path folder =
        std::filesystem::absolute(model_->book(rows.front()).folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

void ShelfWindow::deleteClicked() {
    const std::vector<int> rows = chosenRows(false);
    if (rows.empty() || running()) return;
    const QString what =
        rows.size() == 1
            ? QStringLiteral("《%1》").arg(FromGbk(ShelfBookName(model_->book(rows.front()))))
            : QStringLiteral("这%1本书").arg(rows.size());
    const int answer = TimedNotice(
        QStringLiteral("删除"),
        QStringLiteral(
            "要把%1移到回收站吗？\r\n书的文件夹和合并好的书都会移过去，可以从回收站还原。")
            .arg(what),
        0, kNoticeAskYesNo);
    if (answer != kNoticeYes) return;
    // Moving goes on past failures; the files not moved are named together after the reload.
    QStringList notMoved;
    for (int row : rows) {
        for (const std::filesystem::path& file : BookFiles(model_->book(row))) {
            if (!MoveToTrash(file)) notMoved << QString::fromStdString(file.string());
        }
    }
    // The shelf is read again even when some moves failed, so the books that went leave the table.
    reload();
    if (!notMoved.isEmpty()) {
        TimedNotice(
            QStringLiteral("删除"),
            QStringLiteral("这些文件无法移到回收站，仍在原处：\r\n%1").arg(notMoved.join("\r\n")),
            0, kNoticeError);
    }
}

void ShelfWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Reloading on each show picks up books downloaded while the window was hidden; during a run
    // reload does nothing.
    reload();
}

void ShelfWindow::closeEvent(QCloseEvent* event) {
    // A run goes with the window: it ends within a second, what it saved stays.
    if (running()) {
        // The run is told to stop, and the job's destructor waits for it; calls it queued are
        // dropped with the job, so runFinished never runs, and setRunning(false) puts the buttons
        // back here without a summary or runEnded.
        job_->stop();
        job_.reset();
        setRunning(false);
    }
    QWidget::closeEvent(event);
}

}  // namespace lorvane

// The window side of the chapter list fetch: preparing the window, handing the work to a thread of
// its own, and showing what it found.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include "core/chapters/chapter_list_fetch.h"
#include "core/download/chapter_text.h"
#include "core/download/download_texts.h"
#include "ui/chapter_list_fetch_job.h"
#include "ui/chapter_list_model.h"
#include "ui/download_controller.h"
#include "ui/log_categories.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/rule_window.h"
#include "ui/timed_notice.h"

namespace lorvane {
namespace {

// The status line of a fetch that gave no list.
QString FailureStatus(const ChapterListResult& result) {
    switch (result.failure) {
        case ListFailure::kErrorStatus:
            return QStringLiteral("章节目录页打不开（网站回答%1），请检查网址！")
                .arg(result.httpStatus);
        case ListFailure::kNoChapters:
            return QStringLiteral(
                "在章节目录页上没有找到章节，请检查网址或规则的章节列表正则表达式！");
        case ListFailure::kUnreachable:
            return QStringLiteral("章节获取失败（%1），请重试！")
                .arg(FromGbk(FetchFailureText(result.fetchFailure)));
        case ListFailure::kTooLarge:
            return QStringLiteral("章节目录页超过%1MB，无法完整读取，没有取用其中的章节！")
                .arg(kMaxListBytes >> 20);
        default:
            return QStringLiteral("章节获取失败，请重试！");
    }
}

// The status line of a list on screen: what is saved of it already, or why its folder is not ready.
QString FetchedStatus(const PreparedBook& book, int rows) {
    if (!book.ready()) return FromGbk(FolderNotReadyText(book.paths.folder, book.fault));
    if (book.saved == 0) return QStringLiteral("小说章节名获取成功，请点击下载章节内容！");
    return QStringLiteral("小说章节名获取成功，%1章已下载过，%2章是新的，请点击下载章节内容！")
        .arg(book.saved)
        .arg(rows - book.saved);
}

}  // namespace

void MainWindow::fetchChapterListClicked() {
    if (downloadController_->running()) return;
    abandonFetch();
    MainWindowControls& c = controls_;
    chapterModel_->clear();
    book_ = PreparedBook();
    c.titleLabel->clear();
    c.authorLabel->clear();
    c.prefixBox->clear();
    setStatus(QStringLiteral("正在获取小说章节名，请稍等..."));
    // The fetch button stays: a second click abandons this fetch for a new one.
    c.downloadButton->setEnabled(false);
    ruleWindow_->setEnabled(false);
    c.pauseButton->setEnabled(false);
    c.stopButton->setEnabled(false);

    // Widgets belong to this thread, so the fetch gets the address and the patterns as they stand
    // now; the rule window stays disabled until the fetch has ended.
    const DownloadRule rule = shownRule();
    ChapterListRequest request;
    request.address = ToGbk(c.addressBox->text());
    request.titlePattern = rule.Field(RuleField::kTitlePattern);
    request.authorPattern = rule.Field(RuleField::kAuthorPattern);
    request.listPattern = rule.Field(RuleField::kListPattern);
    qCDebug(logFetch) << "fetching the chapter list" << c.addressBox->text() << "with the rule"
                      << FromGbk(rule.name);
    fetchJob_ = new ChapterListFetchJob(this);
    connect(fetchJob_, &ChapterListFetchJob::finished, this,
            [this, rule, address = request.address](const ChapterListResult& result) {
                fetchJob_->deleteLater();
                fetchJob_ = nullptr;
                if (result.failure == ListFailure::kNone) listRule_ = rule;
                showFetchResult(result, address);
            });
    fetchJob_->start(std::move(request));
}

void MainWindow::abandonFetch() {
    if (fetchJob_ == nullptr) return;
    qCDebug(logFetch) << "chapter list fetch abandoned";
    fetchJob_->abandon();
    fetchJob_->deleteLater();
    fetchJob_ = nullptr;
}

void MainWindow::addressChanged() {
    // The list being fetched is no longer the one asked for.
    if (fetching()) {
        abandonFetch();
        endFetch();
    }
    lookUpRule();
}

void MainWindow::showFetchResult(const ChapterListResult& result, const std::string& listAddress) {
    MainWindowControls& c = controls_;
    qCDebug(logFetch) << "chapter list fetched: status" << result.httpStatus << "failure"
                      << static_cast<int>(result.failure) << "rows" << result.rows.size();
    QString status;
    QString notice;
    int flags = kNoticeError;
    book_ = PreparedBook();
    if (result.failure != ListFailure::kNone) {
        status = FailureStatus(result);
        notice = QStringLiteral("章节获取失败\r\n(3秒后自动关闭)");
    } else {
        c.titleLabel->setText(FromGbk(result.title));
        c.authorLabel->setText(FromGbk(result.author));
        // A book saved before: its saved rows are marked, its files renamed to the rows they are
        // at now, before anything is downloaded.
        ChapterTable table;
        table.SetRows(result.rows);
        book_ = PrepareBook({listAddress, result.title, result.author}, table, result.addressPrefix,
                            false, ChapterTitleLine);
        chapterModel_->setRows(table.Rows());
        c.prefixBox->setText(FromGbk(result.addressPrefix));
        c.lastRowBox->setText(QString::number(result.rows.size()));
        downloadController_->listReplaced();
        status = FetchedStatus(book_, static_cast<int>(result.rows.size()));
        notice = QStringLiteral("小说章节名获取完毕\r\n(3秒后自动关闭)");
        flags = kNoticeInformation;
    }
    // A pattern that ran into the matcher's limits is named, not passed off as an empty page.
    if (result.patternTooExpensive) {
        status = QStringLiteral("规则的正则表达式对此页面过于复杂，匹配已中止，请修改规则后重试！");
    }
    setStatus(status);
    showingFetchResult_ = true;
    QPointer<MainWindow> window(this);
    ShowTimedNotice(QStringLiteral("提示"), notice, kNoticeAutoCloseMs, flags, [window](int) {
        if (window == nullptr) return;
        window->showingFetchResult_ = false;
        // A fetch started while the notice was up keeps the window as it has it.
        if (!window->fetching()) window->endFetch();
    });
}

void MainWindow::endFetch() {
    controls_.downloadButton->setEnabled(true);
    ruleWindow_->setEnabled(true);
    emit chapterListFetchEnded();
}

DownloadRule MainWindow::shownRule() const {
    DownloadRule rule;
    if (const QListWidgetItem* item =
            ruleWindow_->ruleList()->item(ruleWindow_->selectedPosition())) {
        rule.name = ToGbk(item->text());
    }
    for (int field = 0; field < kRuleFieldCount; ++field) {
        rule.fields[field] = ruleWindow_->currentField(static_cast<RuleField>(field));
    }
    return rule;
}

DownloadRule MainWindow::listRule() const {
    DownloadRule shown = shownRule();
    return shown.name == listRule_.name ? shown : listRule_;
}

}  // namespace lorvane

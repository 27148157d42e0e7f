#include "ui/download_controller.h"

#include "ui/log_categories.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "core/book/book_merge.h"
#include "core/download/chapter_checks.h"
#include "core/download/download_run.h"
#include "core/download/download_texts.h"
#include "core/download/run_setup.h"
#include "core/files/settings_file.h"
#include "core/pool/worker_pool.h"
#include "ui/browser_page_reader.h"
#include "ui/chapter_list_model.h"
#include "ui/chapter_list_view.h"
#include "ui/desktop_folder.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/run_display.h"
#include "ui/run_events.h"
#include "ui/timed_notice.h"

namespace lorvane {
namespace {

const QString kPauseCaption = QStringLiteral("暂停");
const QString kContinueCaption = QStringLiteral("继续");
const QString kNoticeTitle = QStringLiteral("提示");

// End-of-run and merge reports stay up until they are answered.
void Report(const QString& text, int flags) {
    TimedNotice(kNoticeTitle, text, 0, flags);
}

// A report of files written: the text as always, where they are under it, and "打开文件夹",
// which shows their folder in the file manager.
void ReportWritten(const QString& text, const QString& where, const std::filesystem::path& folder) {
    const NoticeExtras extras{where, QStringLiteral("打开文件夹")};
    if (TimedNotice(kNoticeTitle, text, 0, kNoticeInformation, extras) == kNoticeAction) {
        OpenFolder(folder);
    }
}

// The book just written, and its EPUB when that was written too.
void ReportBook(const QString& text, const BookPaths& paths, bool withEpub) {
    QString where = QStringLiteral("小说：") + ShownPath(paths.book);
    if (withEpub) where += QStringLiteral("\r\nEPUB：") + ShownPath(paths.epub);
    ReportWritten(text, where, std::filesystem::absolute(paths.book).parent_path());
}

}  // namespace

DownloadController::DownloadController(MainWindow& window, WorkerPool& pool)
    : QObject(&window), window_(window), pool_(pool) {
    const MainWindowControls& c = window.controls();
    connect(c.downloadButton, &QPushButton::clicked, this, [this] { startDownload(); });
    connect(c.pauseButton, &QPushButton::clicked, this, [this] { pauseOrContinue(); });
    connect(c.stopButton, &QPushButton::clicked, this, [this] { stopDownload(); });
    connect(c.autoMergeBox, &QCheckBox::clicked, this, &DownloadController::autoMergeClicked);
    connect(c.mergeButton, &QPushButton::clicked, this, [this] { mergeClicked(); });
    connect(c.epubBox, &QCheckBox::clicked, this, &DownloadController::epubClicked);
    pageReader_ = new BrowserPageReader(c.browser);
    display_ = new RunDisplay(window);
    // Queued, so that a row's end is shown after its start, which the run hands over queued too.
    connect(pageReader_, &BrowserPageReader::rowEnded, this, &DownloadController::captureRowEnded,
            Qt::QueuedConnection);
    window.setDownloadShutdown([this] { shutdown(); });
}

DownloadController::~DownloadController() = default;

void DownloadController::startDownload() {
    if (run_ != nullptr) return;
    const MainWindowControls& c = window_.controls();
    // Chapters are never written into a folder whose files are half renamed.
    const PreparedBook& book = window_.book();
    if (!book.ready() && !book.paths.folder.empty()) {
        window_.setStatus(FromGbk(FolderNotReadyText(book.paths.folder, book.fault)));
        return;
    }
    window_.setDownloading(true);
    window_.setStatus(FromGbk(RunStartedText()));

    // The list's own rule, whatever the address box and the rule window have come to show since
    // the list was fetched; the rule window is disabled for the run, so nothing changes it now.
    const DownloadRule rule = window_.listRule();
    RunSetup setup{rule, ToGbk(c.prefixBox->text()), window_.bookPaths(), book.index};
    setup.perSite = c.perSiteBox->value();
    // The reader may have edited the phrases since the last run.
    bool phraseFileCut = false;
    DownloadSettings settings = SettingsForRun(setup, pool_, &phraseFileCut);
    if (phraseFileCut) {
        ShowTimedNotice(kNoticeTitle,
                        QStringLiteral("%1大于%2MB，只用了其中前%2MB里的提示语\r\n(3秒后自动关闭)")
                            .arg(QString::fromStdString(BlockPhraseFilePath().string()))
                            .arg(kMaxPhraseFileBytes >> 20),
                        kNoticeAutoCloseMs, kNoticeInformation);
    }

    events_ = new RunEvents(this);
    // The row reports arrive on the window's thread already and only gather in the display; the
    // pause and the end may open notices, so they come as events of their own, after the rows.
    connect(events_, &RunEvents::rowStarted, display_, &RunDisplay::rowStarted);
    connect(events_, &RunEvents::rowChanged, display_, &RunDisplay::rowChanged);
    connect(events_, &RunEvents::rowSettled, display_, &RunDisplay::rowSettled);
    connect(events_, &RunEvents::progress, display_, &RunDisplay::progress);
    connect(events_, &RunEvents::stalled, this, &DownloadController::runStalled,
            Qt::QueuedConnection);
    connect(events_, &RunEvents::ended, this, &DownloadController::endRun, Qt::QueuedConnection);

    run_ =
        std::make_unique<DownloadRun>(pool_, window_.chapterModel()->table(), std::move(settings),
                                      events_->callbacks(), events_->endedCallback());
    quitLock_ = std::make_unique<QEventLoopLocker>();
    qCDebug(logDownload) << "run starts with the rule" << FromGbk(rule.name)
                         << (rule.PageCapture() ? "through the browser" : "through the pool");
    if (rule.PageCapture()) {
        run_->StartCapture();
        captureNextRow();
    } else {
        run_->Start();
    }
}

void DownloadController::captureNextRow() {
    // Pause is looked at between rows: a row under way finishes first.
    if (run_->CapturePaused()) {
        captureWaitsForContinue_ = true;
        return;
    }
    const std::optional<int> row = run_->NextCaptureRow();
    if (!row) {
        endRun();
        return;
    }
    pageReader_->begin(std::make_unique<RowCapture>(run_->Downloader(), *row));
}

void DownloadController::captureRowEnded(int row, bool saved) {
    if (run_ == nullptr) return;
    if (!saved) display_->rowSettled(row);
    captureNextRow();
}

void DownloadController::runStalled(const QString& reason) {
    if (run_ == nullptr || !run_->Stalled()) return;
    closeStallQuestion();
    window_.controls().pauseButton->setText(kContinueCaption);
    // While the run waits for the reader's answer the status line says why it paused.
    display_->flush();
    display_->holdStatus(true);
    const QString failures = QStringLiteral("连续%1个章节下载失败，下载已自动暂停")
                                 .arg(run_->Downloader().Settings().failuresBeforePause);
    window_.setStatus(failures);
    const QString text =
        failures + QStringLiteral(
                       "。\r\n最后一章的原因：%1\r\n网站可能正在限制访问，可以等一会儿再继续。"
                       "\r\n继续下载请点击“是”，停止下载请点击“否”")
                       .arg(reason);
    const unsigned asked = ++stallQuestionsAsked_;
    QPointer<DownloadController> self(this);
    stallQuestion_ =
        ShowTimedNotice(kNoticeTitle, text, 0, kNoticeAskYesNo, [self, asked](int answer) {
            // A question the program closed (the run went on or ended) has no answer to act on.
            if (self == nullptr || asked != self->stallQuestionsAsked_) return;
            self->stallQuestion_ = nullptr;
            if (self->run_ == nullptr || !self->run_->Stalled()) return;
            if (answer == kNoticeYes) {
                self->pauseOrContinue();
            } else if (answer == kNoticeNo) {
                self->stopDownload();
            }
        });
}

void DownloadController::closeStallQuestion() {
    display_->holdStatus(false);
    ++stallQuestionsAsked_;
    if (QMessageBox* question = stallQuestion_) {
        stallQuestion_ = nullptr;
        question->close();
    }
}

void DownloadController::endRun() {
    if (run_ == nullptr) return;
    closeStallQuestion();
    display_->flush();  // what the last tasks reported is shown before the end's report
    const bool stopped = run_->Stopped();
    qCDebug(logDownload) << "run ends:" << run_->DownloadedCount() << "saved,"
                         << run_->FailedCount() << "failed" << (stopped ? ", stopped" : "");
    // A run that ends paused lets the pool go on: the next run starts unpaused.
    window_.controls().pauseButton->setText(kPauseCaption);
    finishRun(window_.controls().autoMergeBox->isChecked());
    run_.reset();
    events_->deleteLater();
    events_ = nullptr;
    captureWaitsForContinue_ = false;
    window_.setDownloading(false);
    // Let go last: with the windows closed, this ends the program.
    quitLock_.reset();
    emit runEnded();
}

void DownloadController::finishRun(bool autoMerge) {
    const MainWindowControls& c = window_.controls();
    c.autoMergeBox->setEnabled(false);
    const int failed = run_->FailedCount();
    if (autoMerge && failed == 0 && !run_->Stopped() && !run_->WriteFailure()) {
        window_.setStatus(FromGbk(MergingText()));
        c.statusLabel->repaint();
    }
    // Failed chapters or a failed merge hand the merge to the user.
    auto offerManualMerge = [this, &c] {
        c.autoMergeBox->setChecked(false);
        c.mergeButton->setEnabled(true);
        autoMergeUntickedByRun_ = true;
    };
    const RunEnd end = WrapUpRun(
        *run_, window_.chapterModel()->table(), window_.bookPaths(),
        {autoMerge, false, c.epubBox->isChecked(), window_.bookTitle(), window_.bookAuthor()});
    switch (end.outcome) {
        case RunOutcome::kStopped:
            window_.setStatus(FromGbk(StoppedText(run_->DownloadedCount())));
            break;
        case RunOutcome::kCannotWrite:
            window_.setStatus(FromGbk(StoppedText(run_->DownloadedCount())));
            Report(FromGbk(CannotWriteNotice(*end.writeFailure)), kNoticeError);
            break;
        case RunOutcome::kNotMerged:
            window_.setStatus(FromGbk(FailureSummaryText(failed)));
            if (failed > 0) {
                Report(FromGbk(FailureNotice(failed)), kNoticeInformation);
            } else {
                const std::filesystem::path folder = window_.bookPaths().folder;
                ReportWritten(FromGbk(ChaptersDownloadedNotice()),
                              QStringLiteral("章节文件：") + ShownPath(folder), folder);
            }
            break;
        case RunOutcome::kChaptersFailed:
            offerManualMerge();
            window_.setStatus(FromGbk(FailureSummaryText(failed)));
            break;
        case RunOutcome::kMerged:
            if (end.epub == EpubOutcome::kFailed) {
                offerManualMerge();
                window_.setStatus(FromGbk(EpubFailedText()));
                Report(FromGbk(EpubFailedText()), kNoticeError);
                break;
            }
            window_.setStatus(FromGbk(BookMergedText()));
            ReportBook(FromGbk(BookMergedText()), window_.bookPaths(),
                       end.epub == EpubOutcome::kWritten);
            break;
        case RunOutcome::kMergeFailed:
            offerManualMerge();
            window_.setStatus(FromGbk(MergeFailedText()));
            Report(FromGbk(MergeFailedText()), kNoticeError);
            break;
    }
    c.autoMergeBox->setEnabled(true);
}

void DownloadController::pauseOrContinue() {
    QPushButton* button = window_.controls().pauseButton;
    // Outside a run (a pool left paused by an earlier one) the pool is what there is to hold.
    if (button->text() == kPauseCaption) {
        if (run_ != nullptr) {
            run_->Pause();
        } else {
            pool_.Pause();
        }
        button->setText(kContinueCaption);
        return;
    }
    closeStallQuestion();
    if (run_ != nullptr) {
        run_->Resume();
    } else {
        pool_.Resume();
    }
    button->setText(kPauseCaption);
    if (captureWaitsForContinue_) {
        captureWaitsForContinue_ = false;
        captureNextRow();
    }
}

void DownloadController::stopDownload() {
    closeStallQuestion();
    // Queued rows are dropped and keep their check marks; running tasks end within a second.
    if (run_ != nullptr) {
        run_->Stop();
    } else {
        pool_.Stop(WorkerPool::StopMode::kDropQueued);
    }
    window_.controls().pauseButton->setText(kPauseCaption);
    // A browser path paused between rows has nothing left to wait for.
    if (captureWaitsForContinue_) {
        captureWaitsForContinue_ = false;
        captureNextRow();
    }
}

void DownloadController::autoMergeClicked(bool checked) {
    window_.controls().mergeButton->setEnabled(!checked);
    autoMergeUntickedByRun_ = false;
}

void DownloadController::listReplaced() {
    if (!autoMergeUntickedByRun_) return;
    autoMergeUntickedByRun_ = false;
    window_.controls().autoMergeBox->setChecked(true);
    window_.controls().mergeButton->setEnabled(false);
}

void DownloadController::mergeClicked() {
    QPushButton* button = window_.controls().mergeButton;
    button->setEnabled(false);
    const ChapterTable& table = window_.chapterModel()->table();
    const int unsaved = UnsavedRowCount(table);
    if (!MergeBook(table, window_.bookPaths())) {
        window_.setStatus(FromGbk(MergeFailedText()));
        // Unlike the status line and the end-of-run report, this notice has no "!".
        Report(QStringLiteral("合并失败,请手动重新合并"), kNoticeError);
    } else if (!writeEpubIfTicked()) {
        window_.setStatus(FromGbk(EpubFailedText()));
        Report(FromGbk(EpubFailedText()), kNoticeError);
    } else {
        const QString text = FromGbk(unsaved > 0 ? MergedWithGapsText(unsaved) : BookMergedText());
        window_.setStatus(text);
        ReportBook(text, window_.bookPaths(), window_.controls().epubBox->isChecked());
    }
    button->setEnabled(true);
}

void DownloadController::epubClicked(bool checked) {
    WriteSetting(kEpubSetting, checked ? "1" : "0");
    // Ticked once the whole book is on disk, the EPUB is made at once: with auto-merge ticked
    // there is no merge left to ask for that would make it.
    if (!checked || run_ != nullptr || !wholeBookOnDisk()) return;
    const BookPaths paths = window_.bookPaths();
    if (!WriteBookEpub(window_.chapterModel()->table(), paths, window_.bookTitle(),
                       window_.bookAuthor())) {
        const QString failed = QStringLiteral("EPUB生成失败，请检查磁盘和文件夹后重试！");
        window_.setStatus(failed);
        Report(failed, kNoticeError);
        return;
    }
    const QString written = QStringLiteral("EPUB已生成");
    window_.setStatus(written);
    ReportWritten(written, QStringLiteral("EPUB：") + ShownPath(paths.epub),
                  std::filesystem::absolute(paths.epub).parent_path());
}

bool DownloadController::wholeBookOnDisk() const {
    const ChapterTable& table = window_.chapterModel()->table();
    std::error_code error;
    return table.RowCount() > 0 && UnsavedRowCount(table) == 0 &&
           std::filesystem::is_regular_file(window_.bookPaths().book, error);
}

bool DownloadController::writeEpubIfTicked() {
    if (!window_.controls().epubBox->isChecked()) return true;
    return WriteBookEpub(window_.chapterModel()->table(), window_.bookPaths(), window_.bookTitle(),
                         window_.bookAuthor());
}

void DownloadController::windowClosing() {
    if (run_ == nullptr) return;
    if (pageReader_->busy()) {
        // The row under way is left as it is, still checked.
        pageReader_->abandon();
        run_->Stop();
        endRun();
        return;
    }
    stopDownload();
}

void DownloadController::shutdown() {
    closeStallQuestion();
    pageReader_->abandon();
    if (run_ != nullptr) {
        // The workers write into the list, which goes with the window: the run waits for them.
        run_->Stop();
        run_.reset();
    } else if (pool_.State() == WorkerPool::kRunning) {
        pool_.Stop(WorkerPool::StopMode::kDropQueued);  // no task outside a run
    }
    // A pool stopped by a run may still be letting its last workers go.
    while (!pool_.IsIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    quitLock_.reset();
}

}  // namespace lorvane

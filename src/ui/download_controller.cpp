#include "ui/download_controller.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/download/book_merge.h"
#include "core/download/download_run.h"
#include "core/download/download_texts.h"
#include "core/pool/worker_pool.h"
#include "ui/browser_page_reader.h"
#include "ui/chapter_list_model.h"
#include "ui/chapter_list_view.h"
#include "ui/main_window.h"
#include "ui/pumping_delay.h"
#include "ui/qt_text.h"
#include "ui/rule_window.h"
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

}  // namespace

DownloadController::DownloadController(MainWindow& window, WorkerPool& pool)
    : QObject(&window), window_(window), pool_(pool) {
    const MainWindowControls& c = window.controls();
    connect(c.downloadButton, &QPushButton::clicked, this, [this] { StartDownload(); });
    connect(c.pauseButton, &QPushButton::clicked, this, [this] { PauseOrContinue(); });
    connect(c.stopButton, &QPushButton::clicked, this, [this] { StopDownload(); });
    connect(c.autoMergeBox, &QCheckBox::clicked, this, &DownloadController::AutoMergeClicked);
    connect(c.mergeButton, &QPushButton::clicked, this, [this] { MergeClicked(); });
    pageReader_ = new BrowserPageReader(c.browser);
    window.setDownloadShutdown([this] { Shutdown(); });
    window.installEventFilter(this);
}

void DownloadController::StartDownload() {
    if (run_ != nullptr) return;
    const MainWindowControls& c = window_.controls();
    window_.setDownloading(true);
    stopFlag_ = false;
    window_.setStatus(FromGbk(RunStartedText()));

    // The rule window is disabled for the run, so prefix, markers and title cannot change in it.
    DownloadSettings settings;
    settings.addressPrefix = ToGbk(c.prefixBox->text());
    settings.leftMarker = window_.ruleWindow()->currentField(RuleField::kContentLeft);
    settings.rightMarker = window_.ruleWindow()->currentField(RuleField::kContentRight);
    settings.bookTitle = window_.bookTitle();

    // Workers report through queued calls: widgets belong to this thread.
    DownloadCallbacks callbacks;
    callbacks.rowStarted = [this](int row) {
        QMetaObject::invokeMethod(
            this, [this, row] { ShowRow(row); }, Qt::QueuedConnection);
    };
    callbacks.rowSaved = [this](int row) {
        QMetaObject::invokeMethod(
            this, [this, row] { window_.controls().chapterList->setRowHighlighted(row, false); },
            Qt::QueuedConnection);
    };
    callbacks.progress = [this](int downloaded) {
        QMetaObject::invokeMethod(
            this, [this, downloaded] { window_.setStatus(FromGbk(ProgressText(downloaded))); },
            Qt::QueuedConnection);
    };

    DownloadRun run(pool_, window_.chapterModel()->table(), std::move(settings),
                    std::move(callbacks));
    run_ = &run;
    if (c.pageCaptureBox->isChecked()) {
        CaptureChapters(run);
    } else {
        run.Start({}, [] { QCoreApplication::processEvents(); });
        WaitUntilIdle();
    }
    // What the last tasks handed over is shown before the report overwrites the status line.
    QCoreApplication::sendPostedEvents();
    if (!stopFlag_) FinishRun(c.autoMergeBox->isChecked(), run);
    run_ = nullptr;
    window_.setDownloading(false);
}

void DownloadController::CaptureChapters(DownloadRun& run) {
    pageReader_->Reset();
    auto readPage = [this](const std::string& address) { return pageReader_->Read(address); };
    // Pause is looked at between rows: a row under way finishes first.
    auto beforeEachRow = [&run] {
        auto resumed = [&run] { return !run.CapturePaused(); };
        while (!resumed()) PumpingDelay(1, kDelaySeconds, resumed);
    };
    auto afterCapture = [this](int row, CaptureOutcome outcome) {
        // The row's highlight, handed over when it began, is shown before a failure takes it away.
        QCoreApplication::processEvents();
        if (outcome == CaptureOutcome::kFailed) {
            window_.controls().chapterList->setRowHighlighted(row, false);
        }
    };
    run.CaptureRows(readPage, beforeEachRow, afterCapture);
}

void DownloadController::WaitUntilIdle() {
    // Polled once a second, and woken as soon as the pool is idle.
    auto idle = [this] { return pool_.IsIdle(); };
    while (!idle()) PumpingDelay(1, kDelaySeconds, idle);
}

void DownloadController::ShowRow(int row) {
    ChapterListView* list = window_.controls().chapterList;
    list->setRowHighlighted(row, true);
    list->scrollToRow(row);
}

void DownloadController::FinishRun(bool autoMerge, DownloadRun& run) {
    const MainWindowControls& c = window_.controls();
    c.autoMergeBox->setEnabled(false);
    const int failed = run.FailedCount();
    if (autoMerge && failed == 0) {
        window_.setStatus(FromGbk(MergingText()));
        c.statusLabel->repaint();
    }
    // Failed chapters or a failed merge hand the merge to the user.
    auto offerManualMerge = [&c] {
        c.autoMergeBox->setChecked(false);
        c.mergeButton->setEnabled(true);
    };
    switch (run.Finish(autoMerge, window_.bookAuthor())) {
        case RunOutcome::kNotMerged:
            window_.setStatus(FromGbk(FailureSummaryText(failed)));
            Report(FromGbk(ChaptersDownloadedNotice()), kNoticeInformation);
            break;
        case RunOutcome::kChaptersFailed:
            offerManualMerge();
            window_.setStatus(FromGbk(FailureSummaryText(failed)));
            break;
        case RunOutcome::kMerged:
            window_.setStatus(FromGbk(BookMergedText()));
            Report(FromGbk(BookMergedText()), kNoticeInformation);
            break;
        case RunOutcome::kMergeFailed:
            offerManualMerge();
            window_.setStatus(FromGbk(MergeFailedText()));
            Report(FromGbk(MergeFailedText()), kNoticeError);
            break;
        case RunOutcome::kStopped:
            break;
    }
    c.autoMergeBox->setEnabled(true);
}

void DownloadController::PauseOrContinue() {
    QPushButton* button = window_.controls().pauseButton;
    // Outside a run (a pool left paused by an earlier one) the pool is what there is to hold.
    if (button->text() == kPauseCaption) {
        if (run_ != nullptr) {
            run_->Pause();
        } else {
            pool_.Pause();
        }
        button->setText(kContinueCaption);
    } else {
        if (run_ != nullptr) {
            run_->Resume();
        } else {
            pool_.Resume();
        }
        button->setText(kPauseCaption);
    }
}

void DownloadController::StopDownload() {
    StopRun();
}

void DownloadController::StopRun() {
    // Queued rows are dropped and keep their check marks; running tasks finish.
    if (run_ != nullptr) {
        run_->Stop();
    } else {
        pool_.Stop(2);
    }
    stopFlag_ = true;
    window_.controls().pauseButton->setText(kPauseCaption);
}

void DownloadController::AutoMergeClicked(bool checked) {
    window_.controls().mergeButton->setEnabled(!checked);
}

void DownloadController::MergeClicked() {
    QPushButton* button = window_.controls().mergeButton;
    button->setEnabled(false);
    if (MergeBook(window_.chapterModel()->table(), window_.bookTitle(), window_.bookAuthor())) {
        window_.setStatus(FromGbk(BookMergedText()));
        Report(FromGbk(BookMergedText()), kNoticeInformation);
    } else {
        window_.setStatus(FromGbk(MergeFailedText()));
        // Unlike the status line and the end-of-run report, this notice has no "!".
        Report(QStringLiteral("合并失败,请手动重新合并"), kNoticeError);
    }
    button->setEnabled(true);
}

void DownloadController::Shutdown() {
    if (run_ != nullptr) {
        StopRun();
    } else if (pool_.State() == WorkerPool::kRunning) {
        pool_.Stop(2);
    }
    // The workers write into the list, which goes with the window.
    WaitUntilIdle();
}

bool DownloadController::eventFilter(QObject* watched, QEvent* event) {
    // The start handler waits inside the window's event loop: a window closed during a run stops
    // it, so that the handler returns and the window can go. A page being read in the browser is
    // given up rather than waited for.
    if (watched == &window_ && event->type() == QEvent::Close && run_ != nullptr) {
        pageReader_->Abandon();
        StopRun();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace lorvane

#include "core/download/download_run.h"

#include <thread>

#include "core/download/book_files.h"
#include "core/download/book_merge.h"

namespace lorvane {

DownloadRun::DownloadRun(WorkerPool& pool, ChapterTable& table, DownloadSettings settings,
                         DownloadCallbacks callbacks)
    : pool_(pool),
      table_(table),
      downloader_(
          std::make_shared<ChapterDownloader>(table, std::move(settings), std::move(callbacks))) {}

DownloadRun::~DownloadRun() {
    if (pool_.IsIdle()) return;
    Stop();
    WaitUntilIdle();
}

void DownloadRun::CreateBookFolder() const {
    // A folder that cannot be made shows up as chapters that cannot be saved.
    MakeBookFolder(downloader_->Settings().bookTitle);
}

int DownloadRun::Start(const RowFilter& take, const std::function<void()>& afterEachRow) {
    CreateBookFolder();
    // A pool stopped by an earlier run may still be letting its last workers go; it can be created
    // again only once they have.
    while (pool_.State() == WorkerPool::kStopping) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pool_.Create();  // fails harmlessly when the pool of an earlier run is still running

    std::shared_ptr<ChapterDownloader> downloader = downloader_;
    auto task = [downloader](int rowIndex, int) { downloader->DownloadChapter(rowIndex); };
    const int rowCount = table_.RowCount();
    for (int index = 0; index < rowCount && !stopped_; ++index) {
        const ChapterRow row = table_.Row(index);
        if (row.checked && (!take || take(index, row))) {
            if (pool_.Post(task, index)) {
                ++posted_;
            } else if (!stopped_) {
                ++refused_;
            }
        }
        if (afterEachRow) afterEachRow();
    }
    return posted_;
}

int DownloadRun::CaptureRows(const PageReader& readPage, const std::function<void()>& beforeEachRow,
                             const std::function<void(int row, CaptureOutcome)>& afterCapture) {
    CreateBookFolder();
    capturing_ = true;
    capturePaused_ = false;
    int taken = 0;
    const int rowCount = table_.RowCount();
    for (int index = 0; index < rowCount; ++index) {
        if (beforeEachRow) beforeEachRow();
        if (stopped_) break;
        if (!table_.Row(index).checked) continue;
        ++taken;
        const CaptureOutcome outcome = CaptureChapter(*downloader_, index, readPage);
        if (afterCapture) afterCapture(index, outcome);
        if (outcome == CaptureOutcome::kAbandoned) break;
    }
    capturing_ = false;
    return taken;
}

bool DownloadRun::IsIdle() const {
    return pool_.IsIdle();
}

void DownloadRun::WaitUntilIdle(const std::function<bool()>& onTick,
                                std::chrono::milliseconds interval) {
    while (!pool_.IsIdle()) {
        // A pool that is not running (its last workers are leaving after a stop) has nothing to
        // signal: poll.
        if (!pool_.WaitUntilIdle(static_cast<int>(interval.count())) &&
            pool_.State() != WorkerPool::kRunning) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (onTick && !onTick() && !stopped_) Stop();
    }
}

bool DownloadRun::Pause() {
    if (!capturing_) return pool_.Pause();
    capturePaused_ = true;
    return true;
}

bool DownloadRun::Resume() {
    if (!capturing_) return pool_.Resume();
    capturePaused_ = false;
    return true;
}

void DownloadRun::Stop() {
    if (capturing_) {
        // A stop given during a pause must not wait for a continue that nobody will press.
        capturePaused_ = false;
    } else {
        pool_.Stop(2);
    }
    stopped_ = true;
    downloader_->StopWaiting();
}

int DownloadRun::FailedCount() const {
    return downloader_->FailedCount() + refused_;
}

RunOutcome DownloadRun::Finish(bool merge, std::string_view author) {
    if (stopped_) return RunOutcome::kStopped;
    if (!merge) return RunOutcome::kNotMerged;
    if (FailedCount() > 0) return RunOutcome::kChaptersFailed;
    return MergeBook(table_, downloader_->Settings().bookTitle, author) ? RunOutcome::kMerged
                                                                        : RunOutcome::kMergeFailed;
}

}  // namespace lorvane

#include "download/download_run.h"

#include <filesystem>
#include <system_error>
#include <thread>

#include "download/book_files.h"
#include "download/book_merge.h"

namespace lorvane {

DownloadRun::DownloadRun(WorkerPool& pool, ChapterTable& table, DownloadSettings settings,
                         DownloadCallbacks callbacks)
    : pool_(pool),
      table_(table),
      shared_(std::make_shared<Shared>(table, std::move(settings), std::move(callbacks))) {}

DownloadRun::~DownloadRun() {
    if (pool_.IsIdle()) return;
    Stop();
    WaitUntilIdle();
}

int DownloadRun::Start(const RowFilter& take, const std::function<void()>& afterEachRow) {
    // A folder that cannot be made shows up as chapters that cannot be saved.
    std::error_code ignored;
    std::filesystem::create_directory(BookFolderPath(shared_->downloader.Settings().bookTitle),
                                      ignored);
    // A pool stopped by an earlier run may still be letting its last workers go; it can be created
    // again only once they have.
    while (pool_.State() == WorkerPool::kStopping) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pool_.Create();  // fails harmlessly when the pool of an earlier run is still running

    std::shared_ptr<Shared> shared = shared_;
    auto task = [shared](int rowIndex, int) {
        shared->downloader.DownloadChapter(rowIndex);
        {
            std::lock_guard lock(shared->mutex);
            ++shared->endedTasks;
        }
        shared->taskEnded.notify_all();
    };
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

bool DownloadRun::IsIdle() const {
    return pool_.IsIdle();
}

void DownloadRun::WaitUntilIdle(const std::function<bool()>& onTick,
                                std::chrono::milliseconds interval) {
    int seen = 0;
    while (!pool_.IsIdle()) {
        {
            std::unique_lock lock(shared_->mutex);
            shared_->taskEnded.wait_for(lock, interval,
                                        [&] { return shared_->endedTasks != seen; });
            seen = shared_->endedTasks;
        }
        if (onTick && !onTick() && !stopped_) Stop();
    }
}

bool DownloadRun::Pause() {
    return pool_.Pause();
}

bool DownloadRun::Resume() {
    return pool_.Resume();
}

void DownloadRun::Stop() {
    pool_.Stop(2);
    stopped_ = true;
    shared_->downloader.StopWaiting();
}

int DownloadRun::FailedCount() const {
    return shared_->downloader.FailedCount() + refused_;
}

RunOutcome DownloadRun::Finish(bool merge, std::string_view author) {
    if (stopped_) return RunOutcome::kStopped;
    if (!merge) return RunOutcome::kNotMerged;
    if (FailedCount() > 0) return RunOutcome::kChaptersFailed;
    return MergeBook(table_, shared_->downloader.Settings().bookTitle, author)
               ? RunOutcome::kMerged
               : RunOutcome::kMergeFailed;
}

}  // namespace lorvane

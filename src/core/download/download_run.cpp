#include "core/download/download_run.h"

#include <thread>

#include "core/download/book_files.h"
#include "core/download/book_merge.h"
#include "core/log/log.h"

namespace lorvane {

// Counts the tasks of a run that have not ended yet. Each posted task holds a ticket; the ticket
// goes when the task has run, or when a stop drops the task from the pool's queue. The run holds
// one more while it posts, so that a quick task cannot end the run before the next is posted.
class DownloadRun::Tasks {
  public:
    explicit Tasks(std::function<void()> ended) : ended_(std::move(ended)) {}

    struct Ticket {
        explicit Ticket(std::shared_ptr<Tasks> of) : tasks(std::move(of)) { tasks->Hold(); }
        ~Ticket() { tasks->Release(); }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        const std::shared_ptr<Tasks> tasks;
    };

    void Hold() {
        std::lock_guard lock(mutex_);
        ++pending_;
        finished_ = false;
    }

    void Release() {
        {
            std::lock_guard lock(mutex_);
            if (--pending_ > 0) return;
        }
        // The end is told before waiters learn of it: a window that waits for the run before it
        // goes must not go while its callback still runs.
        if (ended_) ended_();
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        allEnded_.notify_all();
    }

    bool Finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    // True once finished; false when `interval` passed first.
    bool WaitFinished(std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex_);
        return allEnded_.wait_for(lock, interval, [this] { return finished_; });
    }

  private:
    const std::function<void()> ended_;
    mutable std::mutex mutex_;
    std::condition_variable allEnded_;
    int pending_ = 0;
    bool finished_ = true;
};

DownloadRun::DownloadRun(WorkerPool& pool, ChapterTable& table, DownloadSettings settings,
                         DownloadCallbacks callbacks, std::function<void()> ended)
    : pool_(pool),
      table_(table),
      downloader_(
          std::make_shared<ChapterDownloader>(table, std::move(settings), std::move(callbacks))),
      tasks_(std::make_shared<Tasks>(std::move(ended))) {}

DownloadRun::~DownloadRun() {
    if (IsIdle()) return;
    Stop();
    WaitUntilIdle();
}

void DownloadRun::CreateBookFolder() const {
    // A folder that cannot be made shows up as chapters that cannot be saved.
    MakeBookFolder(downloader_->Settings().bookTitle);
}

int DownloadRun::Start(const RowFilter& take) {
    Tasks::Ticket posting(tasks_);
    CreateBookFolder();
    // A pool stopped by an earlier run may still be letting its last workers go; it can be created
    // again only once they have.
    while (pool_.State() == WorkerPool::kStopping) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pool_.Create();  // fails harmlessly when the pool of an earlier run is still running

    const int rowCount = table_.RowCount();
    for (int index = 0; index < rowCount && !stopped_; ++index) {
        const ChapterRow row = table_.Row(index);
        if (!row.checked || (take && !take(index, row))) continue;
        auto ticket = std::make_shared<Tasks::Ticket>(tasks_);
        auto task = [downloader = downloader_, ticket](int rowIndex, int) {
            downloader->DownloadChapter(rowIndex);
        };
        if (pool_.Post(std::move(task), index)) {
            ++posted_;
        } else if (!stopped_) {
            ++refused_;
        }
    }
    Log("download", posted_, " chapters to download, ", refused_, " refused by the pool");
    return posted_;
}

void DownloadRun::StartCapture() {
    CreateBookFolder();
    capturing_ = true;
    capturePaused_ = false;
    captureRowCount_ = table_.RowCount();
    nextCaptureRow_ = 0;
}

std::optional<int> DownloadRun::NextCaptureRow() {
    while (!stopped_ && nextCaptureRow_ < captureRowCount_) {
        const int index = nextCaptureRow_++;
        if (table_.Row(index).checked) return index;
    }
    return std::nullopt;
}

bool DownloadRun::IsIdle() const {
    return tasks_->Finished();
}

void DownloadRun::WaitUntilIdle(const std::function<bool()>& onTick,
                                std::chrono::milliseconds interval) {
    while (!tasks_->WaitFinished(interval)) {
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
    downloader_->Stop();
    Log("download", "stopped: queued chapters dropped, transfers in flight ended");
}

int DownloadRun::FailedCount() const {
    return downloader_->FailedCount() + refused_;
}

RunOutcome DownloadRun::Finish(bool merge, std::string_view author) {
    Log("download", "run ended: ", DownloadedCount(), " saved, ", FailedCount(), " failed",
        stopped_ ? ", stopped" : "");
    if (stopped_) return RunOutcome::kStopped;
    if (!merge) return RunOutcome::kNotMerged;
    if (FailedCount() > 0) return RunOutcome::kChaptersFailed;
    return MergeBook(table_, downloader_->Settings().bookTitle, author) ? RunOutcome::kMerged
                                                                        : RunOutcome::kMergeFailed;
}

}  // namespace lorvane

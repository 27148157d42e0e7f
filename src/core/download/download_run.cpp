#include "core/download/download_run.h"

#include <algorithm>
#include <thread>

#include "core/book/book_files.h"
#include "core/book/book_merge.h"
#include "core/download/download_lane.h"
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
      stalledCallback_(callbacks.stalled),
      downloader_(
          std::make_shared<ChapterDownloader>(table, std::move(settings), std::move(callbacks))),
      tasks_(std::make_shared<Tasks>([record = downloader_->Settings().record, ended] {
          // The index is written before anyone learns of the end.
          if (record) record->Save();
          if (ended) ended();
      })) {
    downloader_->SetRunHooks({[this](int row) { Requeue(row); },
                              [this](const RowFailure& failure) { PauseItself(failure); }});
}

DownloadRun::~DownloadRun() {
    if (IsIdle()) return;
    Stop();
    WaitUntilIdle();
}

void DownloadRun::CreateBookFolder() {
    // A folder that cannot be made shows up as chapters that cannot be saved.
    MakeBookFolder(downloader_->Settings().book.folder);
    // The folder is this book's from now on, whatever happens to the run.
    SaveBookIndex();
}

bool DownloadRun::SaveBookIndex() {
    const std::shared_ptr<BookRecord>& record = downloader_->Settings().record;
    return record == nullptr || record->Save();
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
        rows_->Push(index);
        ++posted_;
    }
    // A lane per core, the pool's transfers shared among them.
    const int transfers = std::max(pool_.MaxThreads(), 1);
    const int lanes = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                 std::min(transfers, kMostLanes));
    int posted = 0;
    for (int lane = 0; lane < lanes && posted_ > 0; ++lane) {
        posted += PostLane(transfers / lanes + (lane < transfers % lanes ? 1 : 0));
    }
    if (posted == 0 && !stopped_) {
        // The pool took no lane: every row is refused.
        refused_ += static_cast<int>(rows_->Size());
        rows_->Clear();
    }
    Log("download", posted_.load(), " chapters to download in ", posted, " lanes, ",
        refused_.load(), " refused by the pool");
    return posted_;
}

bool DownloadRun::PostLane(int transfers) {
    rows_->Join();
    auto ticket = std::make_shared<Tasks::Ticket>(tasks_);
    auto lane = [downloader = downloader_, rows = rows_, ticket, transfers](int, int) {
        RunLane(*downloader, *rows, transfers);
    };
    if (pool_.Post(std::move(lane))) return true;
    rows_->Leave();
    return false;
}

void DownloadRun::Requeue(int rowIndex) {
    if (stopped_) return;
    if (capturing_) {
        std::lock_guard lock(requeuedMutex_);
        requeued_.push_back(rowIndex);
    } else if (rows_->Push(rowIndex)) {
        // Every lane has left: one comes back for the row.
        PostLane(std::max(pool_.MaxThreads(), 1));
    }
}

void DownloadRun::PauseItself(const RowFailure& lastFailure) {
    stalled_ = true;
    if (capturing_) {
        capturePaused_ = true;  // the browser path runs on the caller's thread: this is it
    } else {
        pool_.Pause();
        downloader_->PausePacing();
    }
    if (stalledCallback_) stalledCallback_(lastFailure);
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
    if (!stopped_) {
        std::lock_guard lock(requeuedMutex_);
        if (!requeued_.empty()) {
            const int index = requeued_.front();
            requeued_.pop_front();
            return index;
        }
    }
    SaveBookIndex();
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
    if (capturing_) {
        capturePaused_ = true;
        return true;
    }
    downloader_->PausePacing();
    return pool_.Pause();
}

bool DownloadRun::Resume() {
    if (stalled_.exchange(false)) {
        for (int row : downloader_->TakeFailedRows()) Requeue(row);
    }
    if (capturing_) {
        capturePaused_ = false;
        return true;
    }
    downloader_->ResumePacing();
    return pool_.Resume();
}

void DownloadRun::Stop() {
    if (capturing_) {
        // A stop given during a pause must not wait for a continue that nobody will press.
        capturePaused_ = false;
    } else {
        rows_->Clear();
        pool_.Stop(2);
    }
    stopped_ = true;
    downloader_->Stop();
    Log("download", "stopped: queued chapters dropped, transfers in flight ended");
}

int DownloadRun::FailedCount() const {
    return downloader_->FailedCount() + refused_;
}

RunOutcome DownloadRun::Finish(bool merge) {
    Log("download", "run ended: ", DownloadedCount(), " saved, ", FailedCount(), " failed",
        stopped_ ? ", stopped" : "");
    SaveBookIndex();
    // A run that paused itself and ended meanwhile must not leave the pool held for the next.
    if (stalled_.exchange(false) && !capturing_) pool_.Resume();
    if (stopped_) return RunOutcome::kStopped;
    if (!merge) return RunOutcome::kNotMerged;
    if (FailedCount() > 0) return RunOutcome::kChaptersFailed;
    return MergeBook(table_, downloader_->Settings().book) ? RunOutcome::kMerged
                                                           : RunOutcome::kMergeFailed;
}

}  // namespace lorvane

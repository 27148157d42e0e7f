#include "core/download/download_run.h"

#include <algorithm>
#include <thread>

#include "core/book/book_files.h"
#include "core/book/book_merge.h"
#include "core/download/download_lane.h"
#include "core/log/log.h"

namespace lorvane {

// Counts what holds a run open: each posted task holds a ticket, which goes when the task has run
// or a stop has dropped it from the pool's queue. The run holds one more while it posts, so that a
// quick task cannot end the run before the next is posted, and while it waits paused after a run
// of failures. Once the last ticket has gone the run has ended, and no ticket is given again.
class DownloadRun::Tasks {
  public:
    explicit Tasks(std::function<void()> ended) : ended_(std::move(ended)) {}

    class Ticket {
      public:
        // The first ticket, which opens the run.
        static std::shared_ptr<Ticket> Open(const std::shared_ptr<Tasks>& tasks) {
            return Take(tasks, true);
        }
        // Another ticket of an open run; nothing before it opened or once it has ended.
        static std::shared_ptr<Ticket> Join(const std::shared_ptr<Tasks>& tasks) {
            return Take(tasks, false);
        }
        ~Ticket() { tasks_->Release(); }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

      private:
        explicit Ticket(std::shared_ptr<Tasks> tasks) : tasks_(std::move(tasks)) {}
        static std::shared_ptr<Ticket> Take(const std::shared_ptr<Tasks>& tasks, bool opening) {
            if (!tasks->Hold(opening)) return nullptr;
            return std::shared_ptr<Ticket>(new Ticket(tasks));
        }
        const std::shared_ptr<Tasks> tasks_;
    };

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
    bool Hold(bool opening) {
        std::lock_guard lock(mutex_);
        if (ended_run_ || (pending_ == 0 && !opening)) return false;
        ++pending_;
        finished_ = false;
        return true;
    }

    void Release() {
        {
            std::lock_guard lock(mutex_);
            if (--pending_ > 0) return;
            ended_run_ = true;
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

    const std::function<void()> ended_;
    mutable std::mutex mutex_;
    std::condition_variable allEnded_;
    int pending_ = 0;
    bool ended_run_ = false;
    bool finished_ = true;
};

DownloadRun::DownloadRun(WorkerPool& pool, ChapterTable& table, DownloadSettings settings,
                         DownloadCallbacks callbacks, std::function<void()> ended)
    : pool_(pool),
      table_(table),
      stalledCallback_(callbacks.stalled),
      downloader_(
          std::make_shared<ChapterDownloader>(table, std::move(settings), std::move(callbacks))),
      tasks_(std::make_shared<Tasks>([this, ended] {
          RunEnded();
          if (ended) ended();
      })) {
    downloader_->SetRunActions(
        {[this](int row) { Requeue(row); },
         [this](const RowFailure& failure) { PauseItself(failure); },
         [this](const RowFailure& failure) { StopForWriteFailure(failure); }});
}

void DownloadRun::RunEnded() {
    // The pool is shared: a run that ends paused must not hold the lanes of the next one. A stop
    // has stopped the pool, and the next run creates it again.
    if ((userPaused_ || stalled_) && !stopped_) pool_.Resume();
    stalled_ = false;
    // The index is written before anyone learns of the end.
    SaveBookIndex();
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
    const std::shared_ptr<BookIndexKeeper>& index = downloader_->Settings().index;
    return index == nullptr || index->Save();
}

int DownloadRun::Start(const RowFilter& take) {
    const std::shared_ptr<Tasks::Ticket> posting = Tasks::Ticket::Open(tasks_);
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
    Log("download", posted_.load(), posted_.load() == 1 ? " chapter" : " chapters",
        " to download in ", posted, posted == 1 ? " lane, " : " lanes, ", refused_.load(),
        " refused by the pool");
    return posted_;
}

bool DownloadRun::PostLane(int transfers) {
    std::shared_ptr<Tasks::Ticket> ticket = Tasks::Ticket::Join(tasks_);
    if (ticket == nullptr) return false;  // the run has ended
    rows_->Join();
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
    } else if (rows_->Push(rowIndex) && !PostLane(std::max(pool_.MaxThreads(), 1))) {
        // Every lane had left, and none can come back for the row: it is refused, not forgotten.
        refused_ += static_cast<int>(rows_->Size());
        rows_->Clear();
    }
}

void DownloadRun::PauseItself(const RowFailure& lastFailure) {
    {
        std::lock_guard lock(pauseMutex_);
        if (stopped_) return;
        stalled_ = true;
        if (capturing_) {
            capturePaused_ = true;  // the browser path runs on the caller's thread: this is it
        } else {
            // The run waits for Resume or Stop even when no row is left to take: the rows that
            // failed are taken up again on Resume. A lane calls this, so the run is open.
            stallHold_ = Tasks::Ticket::Join(tasks_);
            pool_.Pause();
            downloader_->PausePacing();
        }
    }
    if (stalledCallback_) stalledCallback_(lastFailure);
}

void DownloadRun::StopForWriteFailure(const RowFailure& failure) {
    {
        std::lock_guard lock(pauseMutex_);
        if (!writeFailure_) writeFailure_ = failure;
    }
    Stop();
}

std::optional<RowFailure> DownloadRun::WriteFailure() const {
    std::lock_guard lock(pauseMutex_);
    return writeFailure_;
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
    // Held for the call, so that the run cannot end between the look and the pause; let go after
    // the lock, since the run's end looks at the pause.
    const std::shared_ptr<Tasks::Ticket> open = Tasks::Ticket::Join(tasks_);
    std::lock_guard lock(pauseMutex_);
    if (capturing_) {
        capturePaused_ = true;
        return true;
    }
    if (open == nullptr || stopped_) return false;
    userPaused_ = true;
    downloader_->PausePacing();
    return pool_.Pause();
}

bool DownloadRun::Resume() {
    const std::shared_ptr<Tasks::Ticket> open = Tasks::Ticket::Join(tasks_);
    std::shared_ptr<void> stallHold;  // let go after the lock too
    std::lock_guard lock(pauseMutex_);
    if (!capturing_ && (open == nullptr || stopped_)) return false;  // an ended run stays ended
    if (stalled_.exchange(false)) {
        for (int row : downloader_->Failures().TakeFailedRows()) Requeue(row);
    }
    if (capturing_) {
        capturePaused_ = false;
        return true;
    }
    userPaused_ = false;
    downloader_->ResumePacing();
    stallHold = std::move(stallHold_);
    return pool_.Resume();
}

void DownloadRun::Stop() {
    std::shared_ptr<void> stallHold;  // let go after the lock
    std::lock_guard lock(pauseMutex_);
    if (capturing_) {
        // A stop given during a pause must not wait for a continue that nobody will press.
        capturePaused_ = false;
    } else {
        rows_->Clear();
        pool_.Stop(WorkerPool::StopMode::kDropQueued);
    }
    stopped_ = true;
    downloader_->Stop();
    stallHold = std::move(stallHold_);
    Log("download", "stopped: queued chapters dropped, transfers in flight ended");
}

int DownloadRun::FailedCount() const {
    return downloader_->Failures().Count() + refused_;
}

RunOutcome DownloadRun::Finish(bool merge) {
    Log("download", "run ended: ", DownloadedCount(), " saved, ", FailedCount(), " failed",
        stopped_ ? ", stopped" : "");
    SaveBookIndex();
    if (WriteFailure()) return RunOutcome::kCannotWrite;
    if (stopped_) return RunOutcome::kStopped;
    if (!merge) return RunOutcome::kNotMerged;
    if (FailedCount() > 0) return RunOutcome::kChaptersFailed;
    return MergeBook(table_, downloader_->Settings().book) ? RunOutcome::kMerged
                                                           : RunOutcome::kMergeFailed;
}

}  // namespace lorvane

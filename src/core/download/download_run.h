// One download run over a chapter table: queue its rows for lanes (download_lane.h) in the worker
// pool, let the caller pause, resume or stop it, and report its end, merging the book when asked
// and nothing failed. After a run of failed rows (DownloadSettings::failuresBeforePause) the run
// pauses itself and says so (DownloadCallbacks::stalled); Resume then takes its failed rows up
// again.
// The book's index is written when the folder is made and again when the run ends. The window
// drives it from its event handlers and learns of its end through the `ended` callback; the command
// line blocks in WaitUntilIdle. Both end it with WrapUpRun (run_setup.h).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/download/chapter_downloader.h"
#include "core/download/download_lane.h"
#include "core/pool/worker_pool.h"

namespace lorvane {

// How a run ended.
enum class RunOutcome {
    kStopped,         // stopped by the user: no report
    kNotMerged,       // no merge asked for; FailedCount may be 0 or more
    kChaptersFailed,  // merge asked for, but chapters failed: nothing merged
    kMerged,          // merge asked for and the book written
    kMergeFailed,     // merge asked for, nothing failed, but the book could not be written
    kCannotWrite,     // a chapter file could not be written: the run stopped itself (WriteFailure)
};

class DownloadRun {
  public:
    // Which rows a run takes; by default every checked row.
    using RowFilter = std::function<bool(int rowIndex, const ChapterRow& row)>;

    // The table must outlive the run. The pool is shared between runs and stays running after one,
    // never left paused. `ended` runs once, when every task Start posted has finished or been
    // dropped by a stop, on the thread where that happened (at once in Start when nothing was
    // posted). An ended run stays ended: nothing starts it again.
    DownloadRun(WorkerPool& pool, ChapterTable& table, DownloadSettings settings,
                DownloadCallbacks callbacks = {}, std::function<void()> ended = {});
    // Stops the run and waits for its tasks when some are still in flight.
    ~DownloadRun();
    DownloadRun(const DownloadRun&) = delete;
    DownloadRun& operator=(const DownloadRun&) = delete;

    // Creates the book folder (an existing one is used) and writes its index, creates the pool with
    // its defaults unless it is running already, queues each row, in list order, that is checked
    // and that `take` accepts, and posts the lanes that download them, a lane per processor core
    // with the pool's most threads as their transfers at once. The row count is taken once, at the
    // start. Returns the number of rows queued; returns at once.
    int Start(const RowFilter& take = {});

    // The browser path, in place of Start: the caller walks the checked rows in list order on its
    // own thread, one RowCapture (chapter_capture.h) each. StartCapture creates the book folder and
    // takes the row count; NextCaptureRow gives the next checked row, then the rows taken up
    // again, nothing at the end or once the run is stopped.
    void StartCapture();
    std::optional<int> NextCaptureRow();
    // The pause of the browser path, looked at between rows only.
    bool CapturePaused() const { return capturePaused_; }

    // Every task Start posted has ended, or a stop has dropped the rest; true before Start.
    bool IsIdle() const;
    // Blocks until IsIdle, calling `onTick` at least every `interval` while tasks remain.
    // `onTick` returning false stops the run (the wait goes on until the run is idle).
    void WaitUntilIdle(const std::function<bool()>& onTick = {},
                       std::chrono::milliseconds interval = std::chrono::milliseconds(100));

    // Hold and release the lanes' new rows and attempts (transfers under way finish), or the
    // browser path's walk. Resuming a run that paused itself takes up again the rows that failed
    // in it. False on a run that has ended.
    bool Pause();
    bool Resume();
    // The run has paused itself after a run of failures and waits for Resume or Stop: it does not
    // end meanwhile, even when no row is left to take.
    bool Stalled() const { return stalled_; }
    // Drops the rows not begun yet (they keep check mark and status), ends Retry-After and pacing
    // waits and lets no further attempt begin; transfers under way end within a second. On the
    // browser path, ends the walk before the next row and lifts its pause. Returns at once.
    void Stop();
    bool Stopped() const { return stopped_; }

    // The end-of-run report: kCannotWrite after a chapter file could not be written, kStopped
    // after Stop; otherwise merges when `merge` is set and no row failed. Writes the book's index
    // first.
    RunOutcome Finish(bool merge);
    // Why a chapter file could not be written (the first such failure), which stopped the run.
    std::optional<RowFailure> WriteFailure() const;

    // Writes the book's index (when the run keeps one); false when it could not be written.
    bool SaveBookIndex();

    // Rows failed in this run, with any row the pool refused to take.
    int FailedCount() const;
    int DownloadedCount() const { return downloader_->Store().SavedCount(); }

    ChapterDownloader& Downloader() { return *downloader_; }
    const ChapterDownloader& Downloader() const { return *downloader_; }
    int PostedCount() const { return posted_; }

  private:
    // The tasks a run has in flight, shared with each of them; see Start.
    class Tasks;

    void CreateBookFolder();
    // Posts a lane of `transfers` at once to the pool; false when the pool would not take it.
    bool PostLane(int transfers);
    // More lanes than this would not be busy: the processor's work per row is small.
    static constexpr int kMostLanes = 4;
    // From the downloader, on any thread.
    void Requeue(int rowIndex);
    void PauseItself(const RowFailure& lastFailure);
    void StopForWriteFailure(const RowFailure& failure);
    // On the thread that let the run's last task go.
    void RunEnded();

    WorkerPool& pool_;
    ChapterTable& table_;
    const std::function<void(const RowFailure&)> stalledCallback_;
    // Shared with the posted tasks, so that a task dropped by a stop never dangles.
    std::shared_ptr<ChapterDownloader> downloader_;
    std::shared_ptr<Tasks> tasks_;
    std::shared_ptr<RowQueue> rows_ = std::make_shared<RowQueue>();  // shared with the lanes
    std::atomic<int> posted_{0};
    std::atomic<int> refused_{0};  // rows the pool would not take although the run was not stopped
    // Serialises pausing, resuming, pausing itself and stopping. The run's end reads the flags
    // without it: tickets are never let go under it.
    mutable std::mutex pauseMutex_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> userPaused_{false};
    // The ticket that holds the run open while it has paused itself (a Tasks::Ticket).
    std::shared_ptr<void> stallHold_;
    std::optional<RowFailure> writeFailure_;
    bool capturing_ = false;  // the browser path is walking the rows
    bool capturePaused_ = false;
    int captureRowCount_ = 0;
    int nextCaptureRow_ = 0;
    std::mutex requeuedMutex_;
    std::deque<int> requeued_;  // rows the browser path takes up again after its walk
};

}  // namespace lorvane

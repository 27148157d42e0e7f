// One download run over a chapter table: post a DownloadChapter task per row to the worker pool,
// let the caller pause, resume or stop it, and report its end, merging the book when asked and
// nothing failed. The window drives it from its event handlers; the command line blocks in
// WaitUntilIdle.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "core/download/chapter_capture.h"
#include "core/download/chapter_downloader.h"
#include "core/pool/worker_pool.h"

namespace lorvane {

// How a run ended.
enum class RunOutcome {
    kStopped,         // stopped by the user: no report
    kNotMerged,       // no merge asked for; FailedCount may be 0 or more
    kChaptersFailed,  // merge asked for, but chapters failed: nothing merged
    kMerged,          // merge asked for and the book written
    kMergeFailed,     // merge asked for, nothing failed, but the book could not be written
};

class DownloadRun {
  public:
    // Which rows a run takes; by default every checked row.
    using RowFilter = std::function<bool(int rowIndex, const ChapterRow& row)>;

    // The table must outlive the run. The pool is shared between runs and stays running after one.
    DownloadRun(WorkerPool& pool, ChapterTable& table, DownloadSettings settings,
                DownloadCallbacks callbacks = {});
    // Stops the pool and waits for it when tasks of this run are still in flight.
    ~DownloadRun();
    DownloadRun(const DownloadRun&) = delete;
    DownloadRun& operator=(const DownloadRun&) = delete;

    // Creates the book folder (an existing one is used), creates the pool with its defaults unless
    // it is running already, and posts a task for each row, in list order, that is checked and that
    // `take` accepts. The row count is taken once, at the start. `afterEachRow` lets a window serve
    // its events between rows. Returns the number of tasks posted.
    int Start(const RowFilter& take = {}, const std::function<void()>& afterEachRow = {});

    // The browser path, in place of Start: walks the checked rows in list order on the calling
    // thread, reading each row's page with `readPage` (CaptureChapter). The row count is taken
    // once. `beforeEachRow` runs before every row: the window waits out a pause there and serves
    // its events; `afterCapture` runs after each row taken, with its outcome. A Stop ends the walk
    // before the next row; a row under way finishes its attempts, unless the reader gives up.
    // Returns the number of rows taken.
    int CaptureRows(const PageReader& readPage, const std::function<void()>& beforeEachRow = {},
                    const std::function<void(int row, CaptureOutcome)>& afterCapture = {});
    // The pause of the browser path, looked at between rows only.
    bool CapturePaused() const { return capturePaused_; }

    // Every posted task has ended, or a stop has dropped the rest.
    bool IsIdle() const;
    // Blocks until IsIdle, calling `onTick` at least every `interval` while tasks remain.
    // `onTick` returning false stops the run (the wait goes on until the pool is idle).
    void WaitUntilIdle(const std::function<bool()>& onTick = {},
                       std::chrono::milliseconds interval = std::chrono::milliseconds(100));

    // Hold and release the pool's workers, or the browser path's walk.
    bool Pause();
    bool Resume();
    // Drops the tasks still queued (their rows keep check mark and status) and ends Retry-After
    // waits; running tasks finish. On the browser path, ends the walk before the next row and lifts
    // its pause. Returns at once.
    void Stop();
    bool Stopped() const { return stopped_; }

    // The end-of-run report: kStopped after Stop; otherwise merges when `merge` is set and no row
    // failed.
    RunOutcome Finish(bool merge, std::string_view author);

    // Rows failed in this run, with any row the pool refused to take.
    int FailedCount() const;
    int DownloadedCount() const { return downloader_->DownloadedCount(); }

    ChapterDownloader& Downloader() { return *downloader_; }
    const ChapterDownloader& Downloader() const { return *downloader_; }
    int PostedCount() const { return posted_; }

  private:
    void CreateBookFolder() const;

    WorkerPool& pool_;
    ChapterTable& table_;
    // Shared with the posted tasks, so that a task dropped by a stop never dangles.
    std::shared_ptr<ChapterDownloader> downloader_;
    int posted_ = 0;
    int refused_ = 0;  // rows the pool would not take although the run was not stopped
    bool stopped_ = false;
    bool capturing_ = false;  // the browser path is walking the rows
    bool capturePaused_ = false;
};

}  // namespace lorvane

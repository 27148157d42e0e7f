// The task that downloads one chapter row: fetch the page (three attempts), cut the body between
// the rule's markers, clean it and save it as the row's chapter file, writing the row's status as
// it goes. The window and the command line post the same task to the worker pool.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "core/chapters/chapter_table.h"
#include "core/pool/atomic_counter.h"
#include "core/pool/section_lock.h"

namespace lorvane {

// What a run reads once at its start: it cannot change while the run goes on.
struct DownloadSettings {
    std::string addressPrefix;  // put in front of each row's address
    std::string leftMarker;     // the chapter body lies between the two markers
    std::string rightMarker;
    std::string bookTitle;  // the real title; the files are named by SafeFileName of it
    // Longest wait that a Retry-After header of a 429 or 503 answer may ask for.
    std::chrono::milliseconds retryAfterCap{30000};
};

// How a run shows its progress. Every callback runs on the worker's thread; each may be empty.
struct DownloadCallbacks {
    // Under ProgressLock: a task has begun on the row (the window highlights it and scrolls to it).
    std::function<void(int row)> rowStarted;
    // The row's status or check mark has changed.
    std::function<void(int row)> rowChanged;
    // The row needs no more watching: its chapter is being saved, or a stop has given it back
    // (the window removes its highlight).
    std::function<void(int row)> rowSettled;
    // Under ProgressLock: a chapter file was written; the run's count of saved chapters so far.
    // ProgressText(count) is the status-line text.
    std::function<void(int downloadedCount)> progress;
};

class ChapterDownloader {
  public:
    ChapterDownloader(ChapterTable& table, DownloadSettings settings,
                      DownloadCallbacks callbacks = {});
    ChapterDownloader(const ChapterDownloader&) = delete;
    ChapterDownloader& operator=(const ChapterDownloader&) = delete;

    // The pool task for the row at `rowIndex`; the row's cells are read when it runs. Up to three
    // attempts, back to back; an empty page, a failed fetch and an HTTP error status (400 and
    // above) all count as a failed attempt, and a 429 or 503 answer's Retry-After (seconds, at most
    // retryAfterCap) is waited out before the next one. After the last failed attempt the row shows
    // kFailed, keeps its check mark and counts in FailedCount. After Stop no attempt begins: a
    // row not saved by then goes back to kWaiting, checked, and counts nowhere.
    void DownloadChapter(int rowIndex);

    // Writes `text` as the row's chapter file (atomically). On success the row is unchecked, shows
    // kDone and counts in DownloadedCount; when the file cannot be written the row keeps its check
    // mark, shows kSaveFailed and counts in FailedCount. Returns whether it was written.
    bool SaveChapter(int rowIndex, const std::string& text);

    // A task has begun on the row: rowStarted, under ProgressLock.
    void BeginRow(int rowIndex);
    // Writes the row's status and tells the run.
    void ShowStatus(int rowIndex, RowStatus status, int attempt = 0);
    // A row given up by another path (the browser capture): kFailed and one more failure.
    void RecordFailure(int rowIndex);

    int DownloadedCount() const;
    int FailedCount() const;
    // Serialises rowStarted and the progress count; re-entrant.
    SectionLock& ProgressLock() { return progressLock_; }

    // The run is stopped: Retry-After waits end at once and no further attempt begins.
    void Stop();
    bool Stopped() const { return stopped_.load(); }

    const DownloadSettings& Settings() const { return settings_; }
    ChapterTable& Table() const { return table_; }

  private:
    // The page text of one attempt, empty when the attempt failed; `waitBeforeNext` is how long the
    // server asked to be left alone.
    std::string FetchAttempt(const std::string& address,
                             std::chrono::milliseconds& waitBeforeNext) const;
    void Wait(std::chrono::milliseconds duration);

    ChapterTable& table_;
    const DownloadSettings settings_;
    const DownloadCallbacks callbacks_;
    const std::filesystem::path bookFolder_;

    mutable SectionLock progressLock_;
    int downloadedCount_ = 0;  // under progressLock_
    AtomicCounter failedCount_;

    std::atomic<bool> stopped_{false};
    std::mutex waitMutex_;
    std::condition_variable waitEnded_;
};

}  // namespace lorvane

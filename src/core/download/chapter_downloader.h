// What downloads one chapter row: fetch the page, make sure it is a chapter, cut the body between
// the rule's markers, clean it and save it as the row's chapter file, writing the row's status as
// it goes. A row is a RowJob, which a lane (download_lane.h) takes through its attempts, many rows
// at once on one thread; the window and the command line run the same lanes in the worker pool.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/book/book_files.h"
#include "core/book/book_index.h"
#include "core/chapters/chapter_table.h"
#include "core/download/chapter_checks.h"
#include "core/download/site_pacer.h"
#include "core/pool/atomic_counter.h"
#include "core/pool/section_lock.h"
#include "core/pool/worker_pool.h"
#include "core/web/page_request.h"

namespace lorvane {

// What a run reads once at its start: it cannot change while the run goes on.
struct DownloadSettings {
    std::string addressPrefix;  // put in front of each row's address
    std::string leftMarker;     // the chapter body lies between the two markers
    std::string rightMarker;
    BookPaths book;  // the folder of the chapter files, and the merged book
    // The book folder's index, kept current as chapters are saved; none when null.
    std::shared_ptr<BookRecord> record;
    // Longest wait that a Retry-After header of a 429 or 503 answer may ask for.
    std::chrono::milliseconds retryAfterCap{30000};
    // Phrases of throttle and check pages, GBK (chapter_checks.h).
    std::vector<std::string> blockPhrases = DefaultBlockPhrases();
    // A chapter body with fewer readable characters is no chapter; 0: no minimum.
    size_t minimumCharacters = 0;
    // Requests at once to one site, at most (site_pacer.h): by default as many as the pool runs.
    int perSiteLimit = WorkerPool::kDefaultMaxThreads;
    // After this many rows in a row have failed, the run pauses itself; 0: never.
    int failuresBeforePause = 10;
};

// How a run shows its progress. Every callback runs on the worker's thread; each may be empty.
struct DownloadCallbacks {
    // Under ProgressLock: a task has begun on the row (the window highlights it and scrolls to it).
    std::function<void(int row)> rowStarted;
    // The row's status, failure reason or check mark has changed.
    std::function<void(int row)> rowChanged;
    // The row needs no more watching: its chapter is being saved, or a stop has given it back
    // (the window removes its highlight).
    std::function<void(int row)> rowSettled;
    // Under ProgressLock: a chapter file was written; the run's count of saved chapters so far.
    // ProgressText(count) is the status-line text.
    std::function<void(int downloadedCount)> progress;
    // Rows have failed one after the other, failuresBeforePause of them: the run has paused
    // itself. `lastFailure` is the reason of the latest. The run goes on with Resume.
    std::function<void(const RowFailure& lastFailure)> stalled;
};

class ChapterDownloader {
  public:
    // What the run does for the downloader, from any thread: take a row up again, and pause
    // itself after a run of failures.
    struct RunHooks {
        std::function<void(int row)> requeue;
        std::function<void(const RowFailure& lastFailure)> stalled;
    };

    ChapterDownloader(ChapterTable& table, DownloadSettings settings,
                      DownloadCallbacks callbacks = {});
    ChapterDownloader(const ChapterDownloader&) = delete;
    ChapterDownloader& operator=(const ChapterDownloader&) = delete;

    // Before the first task.
    void SetRunHooks(RunHooks hooks) { hooks_ = std::move(hooks); }

    // A row on its way through its attempts; the row's cells are read when it begins. Up to three
    // attempts, each paced by the site's pacer. An attempt fails on no answer, an HTTP error status
    // (400 and above), an empty page, and a page that is no chapter (no markers, a throttle or
    // check page, the text of another address, too short); the reason goes on the row. A 429 or
    // 503 answer's Retry-After (seconds, at most retryAfterCap) is waited out before the next
    // attempt. A 429 or 503 to a request sent faster than the site has since been found to allow
    // does not count (up to kMostAttempts in all). After the last failed attempt the row shows
    // kFailed, keeps its check mark and counts in FailedCount. After Stop no attempt begins: a
    // row not saved by then goes back to kWaiting, checked, and counts nowhere.
    struct RowJob;
    // The job of the row at `rowIndex`: rowStarted, and the row read.
    std::unique_ptr<RowJob> BeginJob(int rowIndex);
    // Before each attempt: shows it on the row. False when the row has ended instead (its
    // attempts used up, or the run stopped), with its end shown.
    bool NextAttempt(RowJob& job);
    enum class AttemptStart {
        kStarted,  // the request is set up on the handle: perform it, then FinishAttempt
        kHeld,     // the site takes no more requests now (or the pacing is paused): try again
        kEnded,    // the run stopped: the row has ended
    };
    // Once the job's wait (RowJob::notBefore) is over.
    AttemptStart StartAttempt(RowJob& job, CURL* handle);
    // The attempt's transfer ended with `result`. True when the row has ended (saved, or its file
    // could not be written); otherwise NextAttempt follows.
    bool FinishAttempt(RowJob& job, CURLcode result);

    // Writes `text` as the row's chapter file (atomically) and records it in the book's index. On
    // success the row is unchecked, shows kDone and counts in DownloadedCount; when the file
    // cannot be written the row keeps its check mark, shows kSaveFailed and counts in FailedCount.
    // Returns whether it was written.
    bool SaveChapter(int rowIndex, const std::string& text);

    // A row's chapter `body` (cut from its page at `address`) against the texts of the run: a
    // kDuplicate failure when another address gave the same text. A row saved earlier with that
    // text then loses its file and is taken up again (once; after that it fails).
    RowFailure ClaimText(int rowIndex, const std::string& address, const std::string& body);

    // A task has begun on the row: rowStarted, under ProgressLock.
    void BeginRow(int rowIndex);
    // Writes the row's status and tells the run.
    void ShowStatus(int rowIndex, RowStatus status, int attempt = 0);
    // Writes the row's failure reason and tells the run.
    void ShowFailure(int rowIndex, RowFailure failure);
    // A row given up: kFailed and one more failure.
    void RecordFailure(int rowIndex);

    // The rows that failed in this run, put back to kWaiting and no longer counted as failed, for
    // the run to take up again after it paused itself: a site that shuts us out often starts
    // with a few refusals between the last chapters it still serves. A row whose attempts went
    // out before this and fail after is taken up again too.
    std::vector<int> TakeFailedRows();

    int DownloadedCount() const;
    int FailedCount() const;
    // Serialises rowStarted and the progress count; re-entrant.
    SectionLock& ProgressLock() { return progressLock_; }

    // Hold and release the attempts waiting for their turn at the site.
    void PausePacing() { pacer_.Pause(); }
    void ResumePacing() { pacer_.Resume(); }
    // Whether new rows should wait: the pacing is paused.
    bool PacingPaused() const { return pacer_.Paused(); }
    // The run is stopped: no further attempt begins, and the lanes end their rows' Retry-After and
    // pacing waits at their next look (a tenth of a second at most).
    void Stop();
    bool Stopped() const { return stopped_.load(); }

    const DownloadSettings& Settings() const { return settings_; }
    ChapterTable& Table() const { return table_; }
    const SitePacer& Pacer() const { return pacer_; }

    // Attempts a row may make when throttled answers are not counted.
    static constexpr int kMostAttempts = 10;

  private:
    struct Attempt;
    enum class SaveResult { kSaved, kCannotWrite, kNotOwnText };

    // What the page an attempt fetched is: the chapter body, or why there is none.
    Attempt JudgePage(const RowJob& job, const std::string& body);
    // The row has ended without its chapter: given back after a stop, or failed.
    void EndJob(RowJob& job);
    // `row` as the task knows it: title, and whether it shows a failure to clear; `address` its
    // full chapter address. Both are the task's own, and move into the book's index.
    SaveResult Save(int rowIndex, ChapterRow& row, std::string& address, const std::string& text);
    std::string AddressOf(const ChapterRow& row) const {
        return settings_.addressPrefix + row.address;
    }
    // A row's text turned out to be another address's: its file goes and the row is taken up again.
    void RedoRow(int rowIndex, const std::string& otherAddress);
    // A row given up with `status`, unless its attempts went out before the run last took its
    // failed rows up again (`takenUpBefore`: the take-ups then), when it is taken up too.
    void FailRow(int rowIndex, RowStatus status, std::optional<int> takenUpBefore);
    std::mutex& RowLock(int rowIndex) {
        return rowLocks_[static_cast<size_t>(rowIndex) % rowLocks_.size()];
    }

    ChapterTable& table_;
    const DownloadSettings settings_;
    const DownloadCallbacks callbacks_;
    RunHooks hooks_;
    SitePacer pacer_;
    const std::string prefixSite_;  // the site of the address prefix; empty when it names none
    SeenTexts seenTexts_;

    mutable SectionLock progressLock_;
    int downloadedCount_ = 0;  // under progressLock_
    AtomicCounter failedCount_;

    // A row's save, and the undoing of a save that proved to be another chapter's text, happen
    // under the row's lock.
    std::array<std::mutex, 64> rowLocks_;
    std::mutex redoMutex_;
    // Rows whose text proved another address's while their task still ran, with that address.
    std::map<int, std::string> tainted_;
    std::atomic<int> taintedCount_{0};  // its size, read without the lock
    std::set<int> redone_;              // rows taken up again

    std::mutex failuresMutex_;
    std::vector<int> failedRows_;       // rows failed in this run, in order
    std::atomic<int> streakLength_{0};  // rows failed since the last save; read without the lock
    std::atomic<int> takeUps_{0};       // times TakeFailedRows has been called

    std::atomic<bool> stopped_{false};
};

struct ChapterDownloader::RowJob {
    int rowIndex = 0;
    ChapterRow row;  // as the job knows it: its failure kept as the job writes it
    std::string address;
    std::string site;
    int counted = 0;        // attempts that count against the row
    int made = 0;           // attempts made
    int takenUpBefore = 0;  // the run's take-ups of failed rows when the latest attempt went out
    // The server asked to be left alone until then.
    std::chrono::steady_clock::time_point notBefore{};
    bool held = false;  // waiting for the site's pacer
    // The attempt under way.
    std::optional<SitePacer::Ticket> ticket;
    std::string headers;
    FetchFailure failure = FetchFailure::kNone;
    FetchOptions options;
    std::unique_ptr<PageRequest> request;
};

}  // namespace lorvane

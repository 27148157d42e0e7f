// What takes one chapter row through its attempts: fetch the page, make sure it is a chapter, cut
// the body between the rule's markers, clean it and hand it to the chapter store, writing the
// row's status as it goes. A row is a RowJob, which a lane (download_lane.h) takes through its
// attempts, many rows at once on one thread; the window and the command line run the same lanes in
// the worker pool. The downloader holds what the run's rows share: the site's pacer, the row
// reports, the tally of failed rows and the chapter store.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/chapters/chapter_table.h"
#include "core/download/chapter_store.h"
#include "core/download/download_settings.h"
#include "core/download/failure_tally.h"
#include "core/download/row_reporter.h"
#include "core/download/site_pacer.h"
#include "core/web/page_request.h"

namespace lorvane {

class ChapterDownloader {
  public:
    ChapterDownloader(ChapterTable& table, DownloadSettings settings,
                      DownloadCallbacks callbacks = {});
    ChapterDownloader(const ChapterDownloader&) = delete;
    ChapterDownloader& operator=(const ChapterDownloader&) = delete;

    // Before the first task.
    void SetRunActions(RunActions actions) { actions_ = std::move(actions); }

    // A row on its way through its attempts; the row's cells are read when it begins. Up to three
    // attempts, each paced by the site's pacer. An attempt fails on no answer, an HTTP error status
    // (400 and above), an empty page, and a page that is no chapter (no markers, a throttle or
    // check page, the text of other addresses, too short); the reason goes on the row. A 429 or
    // 503 answer's Retry-After (seconds, at most retryAfterCap) is waited out before the next
    // attempt. A 429 or 503 to a request sent faster than the site has since been found to allow
    // does not count (up to kMostAttempts in all). After the last failed attempt the row shows
    // kFailed, keeps its check mark and counts as failed. After Stop no attempt begins: a row not
    // saved by then goes back to kWaiting, checked, without a failure reason, and counts nowhere;
    // a transfer the stop ended is no attempt of the row's.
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
    RowReporter& Rows() { return rows_; }
    FailureTally& Failures() { return failures_; }
    const FailureTally& Failures() const { return failures_; }
    ChapterStore& Store() { return store_; }
    const ChapterStore& Store() const { return store_; }
    const SitePacer& Pacer() const { return pacer_; }

    // Attempts a row may make when throttled answers are not counted.
    static constexpr int kMostAttempts = 10;

  private:
    struct Attempt;

    // What the page an attempt fetched is: the chapter body, or why there is none.
    Attempt JudgePage(const RowJob& job, const std::string& body);
    // The row has ended without its chapter: given back after a stop, or failed.
    void EndJob(RowJob& job);

    const DownloadSettings settings_;
    RunActions actions_;
    RowReporter rows_;
    FailureTally failures_;
    ChapterStore store_;
    SitePacer pacer_;
    const std::string prefixSite_;  // the site of the address prefix; empty when it names none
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
    SitePacer::Place place;  // in the site's line while the pacer holds it
    // The attempt under way.
    std::optional<SitePacer::Ticket> ticket;
    std::string headers;
    FetchFailure failure = FetchFailure::kNone;
    FetchOptions options;
    std::unique_ptr<PageRequest> request;
};

}  // namespace lorvane

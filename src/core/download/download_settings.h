// What a download run is given: the settings it reads once at its start, and the callbacks through
// which it shows its progress.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/book/book_files.h"
#include "core/book/book_index.h"
#include "core/chapters/chapter_table.h"
#include "core/download/chapter_checks.h"
#include "core/pool/worker_pool.h"

namespace lorvane {

// What a run reads once at its start: it cannot change while the run goes on.
struct DownloadSettings {
    std::string addressPrefix;  // put in front of each row's address
    std::string leftMarker;     // the chapter body lies between the two markers
    std::string rightMarker;
    BookPaths book;  // the folder of the chapter files, and the merged book
    // The book folder's index, kept current as chapters are saved; none when null.
    std::shared_ptr<BookIndexKeeper> index;
    // Longest wait that a Retry-After header of a 429 or 503 answer may ask for.
    std::chrono::milliseconds retryAfterCap{30000};
    // Phrases of throttle and check pages, GBK (chapter_checks.h).
    std::vector<std::string> blockPhrases = DefaultBlockPhrases();
    // A chapter body with fewer readable characters is no chapter; 0: no minimum.
    size_t minimumCharacters = 0;
    // Requests at once to one site, at most (site_pacer.h): by default as many as the pool runs.
    int perSiteLimit = WorkerPool::kDefaultMaxThreads;
    // The clock by which the pacer tells a quiet minute (tests move their own).
    std::function<std::chrono::steady_clock::time_point()> pacerClock =
        std::chrono::steady_clock::now;
    // After this many rows in a row have failed, the run pauses itself; 0: never.
    int failuresBeforePause = 10;
};

// How a run shows its progress to whoever watches it (the window, the command line). Every
// callback runs on the worker's thread; each may be empty.
struct DownloadCallbacks {
    // Under the progress lock: a task has begun on the row (the window highlights it and scrolls
    // to it).
    std::function<void(int row)> rowStarted;
    // The row's status, failure reason or check mark has changed.
    std::function<void(int row)> rowChanged;
    // The row needs no more watching: its chapter is being saved, or a stop has given it back
    // (the window removes its highlight).
    std::function<void(int row)> rowSettled;
    // Under the progress lock: a chapter file was written; the run's count of saved chapters so
    // far. ProgressText(count) is the status-line text.
    std::function<void(int downloadedCount)> progress;
    // Rows have failed one after the other, failuresBeforePause of them: the run has paused
    // itself. `lastFailure` is the reason of the latest. The run goes on with Resume.
    std::function<void(const RowFailure& lastFailure)> stalled;
};

// What the parts of a run ask of the run itself, from any thread: take a row up again, pause
// itself after a run of failures, and stop when a chapter file cannot be written (the disk or the
// folder fails every chapter alike, so going on would only burn the site's pages). Unlike
// DownloadCallbacks, these change what the run does; the run sets them before its first task.
struct RunActions {
    std::function<void(int row)> requeue;
    std::function<void(const RowFailure& lastFailure)> pauseForFailures;
    std::function<void(const RowFailure& failure)> stopForWriteFailure;
};

}  // namespace lorvane

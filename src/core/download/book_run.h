// A whole book without a window: find the rule for the chapter-list address in the rule file, fetch
// the chapter list, download every chapter whose file is not there yet, and merge the book when
// nothing failed. The command line runs this; it uses the same rule lookup, list fetch, task and
// merge as the window.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/chapters/chapter_list_fetch.h"
#include "core/download/download_run.h"
#include "core/rules/rule_file.h"

namespace lorvane {

struct BookRunRequest {
    std::string listAddress;                                 // GBK
    std::filesystem::path ruleFile = DefaultRuleFilePath();  // written with the defaults if missing
    std::string ruleName;  // GBK; empty: the first rule whose site is the address's site
    bool merge = true;
    // Write the book from the chapters that are saved even when some failed.
    bool mergePartial = false;
    bool epub = false;  // with the merge: also write the book as an EPUB beside the text book
    std::chrono::milliseconds retryAfterCap{30000};
    // Set (from any thread, or a signal handler) to stop: the list fetch or the chapters' transfers
    // end within a second.
    const std::atomic<bool>* stop = nullptr;
};

enum class BookRunStatus {
    kRuleFileUnreadable,  // the rule file cannot be read (ruleFileProblem says why)
    kNoRule,              // no rule for the site, or none of that name
    kNoBook,              // the chapter-list page gave no book (listFailure says why)
    kNoChapters,          // it gave a title, but the rule's list pattern found no chapter
    kBookFolderBlocked,   // something that is not a folder stands where the book folder goes
    kStopped,             // stopped by the observer or the request's stop flag
    kChaptersFailed,      // some chapters could not be downloaded or saved
    kMergeFailed,         // all chapters are there, but the book could not be written
    kDownloaded,          // all chapters are there; no merge was asked for
    kMerged,              // the book is written
};

// What became of the EPUB asked for with BookRunRequest::epub. It is written once the text book
// is (status kMerged), and only then.
enum class EpubOutcome {
    kNotWritten,  // not asked for, or the text book was not written
    kWritten,
    kFailed,  // the text book is written, its EPUB could not be
};

struct BookRunProgress {
    int rows = 0;          // chapters in the list
    int alreadySaved = 0;  // rows whose chapter file an earlier run left
    int posted = 0;        // rows this run downloads
    int downloaded = 0;
    int failed = 0;
};

struct BookRunReport {
    BookRunStatus status = BookRunStatus::kNoRule;
    RuleFileProblem ruleFileProblem{RuleFileProblem::kMissing};
    DownloadRule rule;
    ListFailure listFailure = ListFailure::kNone;
    int listStatus = 0;  // the chapter-list page's HTTP status; 0 when it never answered
    bool patternTooExpensive = false;
    std::string title;  // GBK, as the page gave it
    std::string author;
    BookRunProgress progress;
    std::filesystem::path bookFolder;
    std::filesystem::path bookFile;  // where the merged book goes
    // The rows without a saved chapter when the run ended, by position (0-based), in list order.
    std::vector<std::pair<int, ChapterRow>> unsavedRows;
    bool mergedPartially = false;    // mergePartial wrote the book without them
    std::filesystem::path epubFile;  // where its EPUB goes
    EpubOutcome epub = EpubOutcome::kNotWritten;
};

struct BookRunObserver {
    // The list is fetched and the rows already saved are known; downloading starts next.
    std::function<void(const BookRunReport&)> listFetched;
    // Often while the chapters download; returning false stops the run.
    std::function<bool(const BookRunProgress&)> tick;
};

// The pool may be created beforehand with the caller's limits; otherwise it gets its defaults.
BookRunReport RunBook(WorkerPool& pool, const BookRunRequest& request,
                      const BookRunObserver& observer = {});

}  // namespace lorvane

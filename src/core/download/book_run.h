// A whole book without a window: find the rule for the chapter-list address in the rule file, fetch
// the chapter list, bring the book's folder up to date with it (book_update.h), download every
// chapter not saved yet, and merge the book when nothing failed. The same call downloads a new
// book, resumes an interrupted one and updates a serialised one with its new chapters. The command
// line runs this; it uses the same rule lookup, list fetch, task and merge as the window.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/book/book_update.h"
#include "core/book/folder_fault.h"
#include "core/chapters/chapter_list_fetch.h"
#include "core/download/chapter_checks.h"
#include "core/download/download_run.h"
#include "core/download/run_setup.h"
#include "core/rules/rule_file.h"

namespace lorvane {

// What a run without a window does when it has paused itself after a run of failed chapters
// (the site may be refusing us for a while): it waits, then tries again, each pause twice as long
// as the one before, and gives up, keeping every saved chapter, before its pauses together would
// pass `giveUpAfter`. With the defaults it waits 30 s, 1, 2 and 4 minutes (7.5 minutes in all)
// and gives up at the fifth run of failures.
struct StallPolicy {
    std::chrono::milliseconds firstPause = std::chrono::seconds(30);
    std::chrono::milliseconds giveUpAfter = std::chrono::minutes(10);
};

struct BookRunRequest {
    std::string listAddress;                                 // GBK
    std::filesystem::path ruleFile = DefaultRuleFilePath();  // written with the defaults if missing
    std::string ruleName;  // GBK; empty: the first rule whose site is the address's site
    bool merge = true;
    // Write the book from the chapters that are saved even when some failed.
    bool mergePartial = false;
    bool epub = false;  // with the book: also write it as an EPUB beside the text book
    std::chrono::milliseconds retryAfterCap{30000};
    // Set (from any thread, or a signal handler) to stop: the list fetch or the chapters' transfers
    // end within a second.
    const std::atomic<bool>* stop = nullptr;
    // While set (from any thread) the chapters' downloads are held: no new chapter or attempt
    // begins, transfers under way finish. Cleared, they go on.
    const std::atomic<bool>* pause = nullptr;
    // Requests at once to the site; 0: as many as the pool has workers (20 unless it was created
    // with another limit).
    int perSite = 0;
    // Throttle and check-page phrases; the file is written with the shipped ones when missing.
    std::filesystem::path blockPhraseFile = BlockPhraseFilePath();
    size_t minimumCharacters = 0;  // a shorter chapter text is no chapter; 0: no minimum
    int failuresBeforePause = 10;  // failed chapters in a row that pause the run; 0: never
    StallPolicy stall;
};

enum class BookRunStatus {
    kRuleFileUnreadable,  // the rule file cannot be read (ruleFileProblem says why)
    kNoRule,              // no rule for the site, or none of that name
    kNoBook,              // the chapter-list page gave no book (listFailure says why)
    kNoChapters,          // it gave a title, but the rule's list pattern found no chapter
    kStopped,             // stopped by the observer or the request's stop flag
    kFolderNotReady,      // the book folder could not be put in order for the list (folderFault
                          // says why): nothing was downloaded
    kCannotWrite,         // a chapter file could not be written (writeFailure says why): stopped
    kChaptersFailed,      // some chapters could not be downloaded or saved, or the run gave up
                          // waiting for the site (StallPolicy)
    kMergeFailed,         // all chapters are there, but the book could not be written
    kDownloaded,          // all chapters are there; no merge was asked for
    kMerged,              // the book is written
};

struct BookRunProgress {
    int rows = 0;          // chapters in the list
    int alreadySaved = 0;  // rows whose chapter an earlier run saved
    int posted = 0;        // rows this run downloads: the chapters that are new
    int downloaded = 0;
    int failed = 0;
};

struct BookRunReport {
    BookRunStatus status = BookRunStatus::kNoRule;
    RuleFileProblem ruleFileProblem{RuleFileProblem::kMissing};
    DownloadRule rule;
    ListFailure listFailure = ListFailure::kNone;
    int listStatus = 0;  // the chapter-list page's HTTP status; 0 when it never answered
    FetchFailure listFetchFailure = FetchFailure::kNone;  // why it never answered
    bool patternTooExpensive = false;
    std::string title;  // GBK, as the page gave it
    std::string author;
    BookRunProgress progress;
    std::filesystem::path bookFolder;  // the title's folder, or "书名(作者)" (book_place.h)
    std::filesystem::path bookFile;    // where the merged book goes
    // The rows without a saved chapter when the run ended, by position (0-based), in list order;
    // each row's failure says why its latest attempt failed (none for a row never tried).
    std::vector<std::pair<int, ChapterRow>> unsavedRows;
    bool mergedPartially = false;    // mergePartial wrote the book without them
    std::filesystem::path epubFile;  // where its EPUB goes
    EpubOutcome epub = EpubOutcome::kNotWritten;
    int renamed = 0;                // chapter files renamed because chapters moved in the list
    SetAsideCount setAside;         // files moved into "已移除章节", by why
    bool resumedUnindexed = false;  // a folder of an earlier version, resumed by its files
    FolderFault folderFault;        // kFolderNotReady: what is wrong with the book folder
    RowFailure writeFailure;        // kCannotWrite: the file and the system's reason
    int stalls = 0;                 // times the run paused itself after a run of failures
    bool gaveUp = false;            // the site kept failing past StallPolicy::giveUpAfter
    bool indexWritten = true;       // the book's index could be written
    bool phraseFileCut = false;     // the phrase file is past its cap: only its start was read

    // The chapters the list has that no earlier run saved (what an update reports as new).
    int NewChapters() const { return progress.rows - progress.alreadySaved; }
};

struct BookRunObserver {
    // The list is fetched and the rows already saved are known; downloading starts next.
    std::function<void(const BookRunReport&)> listFetched;
    // Often while the chapters download; returning false stops the run.
    std::function<bool(const BookRunProgress&)> tick;
    // The run has paused itself after a run of failures and tries again after `pause`.
    std::function<void(const RowFailure& lastFailure, std::chrono::milliseconds pause)> stalled;
    // On a worker's thread: a row's status or failure reason has changed (each attempt of it).
    std::function<void(int rowIndex, const ChapterRow& row)> rowChanged;
};

// The pool may be created beforehand with the caller's limits; otherwise it gets its defaults.
BookRunReport RunBook(WorkerPool& pool, const BookRunRequest& request,
                      const BookRunObserver& observer = {});
// RunBook from its list on, for a list fetched beforehand with `rule` (as a run over many books
// fetches theirs): the request's rule file and rule name are not read.
BookRunReport RunFetchedBook(WorkerPool& pool, const BookRunRequest& request,
                             const DownloadRule& rule, ChapterListResult list,
                             const BookRunObserver& observer = {});

}  // namespace lorvane

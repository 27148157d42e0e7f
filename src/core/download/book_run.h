// A whole book without a window: find the rule for the chapter-list address in the rule file, fetch
// the chapter list, download every chapter whose file is not there yet, and merge the book when
// nothing failed. The command line runs this; it uses the same rule lookup, list fetch, task and
// merge as the window.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/chapters/chapter_list_fetch.h"
#include "core/download/download_run.h"
#include "core/rules/rule_file.h"

namespace lorvane {

struct BookRunRequest {
    std::string listAddress;                                 // GBK
    std::filesystem::path ruleFile = DefaultRuleFilePath();  // written with the defaults if missing
    std::string ruleName;  // GBK; empty: the first rule whose site is the address's site
    bool merge = true;
    bool epub = false;  // with the merge: also write the book as an EPUB beside the text book
    std::chrono::milliseconds retryAfterCap{30000};
};

enum class BookRunStatus {
    kNoRule,          // no rule for the site, or none of that name
    kNoBook,          // the chapter-list page gave no title
    kNoChapters,      // it gave a title, but the rule's list pattern found no chapter
    kStopped,         // the observer asked to stop
    kChaptersFailed,  // some chapters could not be downloaded or saved
    kMergeFailed,     // all chapters are there, but the book could not be written
    kDownloaded,      // all chapters are there; no merge was asked for
    kMerged,          // the book is written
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
    DownloadRule rule;
    bool patternTooExpensive = false;
    std::string title;  // GBK, as the page gave it
    std::string author;
    BookRunProgress progress;
    std::filesystem::path bookFolder;
    std::filesystem::path bookFile;  // where the merged book goes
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

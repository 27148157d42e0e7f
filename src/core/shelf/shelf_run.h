// A run over books of the shelf: every book's chapter list is fetched (one list at a time per site,
// several sites at once) and compared with its folder; an update then brings the books with
// anything new up to date one after another, each through the whole-book run (book_run.h) with its
// checks, pacing, failure reasons and renames, and merges it. A book that cannot be checked or
// updated (its index damaged, no rule, its list refused) never holds up the others: it is reported
// with its reason and its files are left as they were. A stop ends everything within a second.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "core/download/book_run.h"
#include "core/shelf/shelf_books.h"
#include "core/shelf/shelf_check.h"
#include "core/shelf/shelf_lists.h"

namespace lorvane {

enum class ShelfBookState {
    kWaiting,   // not begun
    kChecking,  // its list is being fetched
    kChecked,   // its list is in and compared (comparison); an update comes next if it needs one
    kUpdating,  // its new chapters are being downloaded
    kDone,      // whole and current: updated, or nothing to do
    kFailed,    // see failure; its files are as they were unless the update itself failed
    kStopped,   // the stop came first, or during its update
};

enum class ShelfFailure {
    kNone,
    kProblem,    // the book's ShelfProblem: left alone, not fetched
    kNoRule,     // the rule file has no rule for its site (any more)
    kList,       // its chapter-list page could not be fetched or gave no list
    kOtherBook,  // the page gives another title or author now: left alone
    // An update would go to another folder (comparison.paths.folder): this one was renamed by
    // hand, or is a copy of a folder that holds the same book. Left alone.
    kOtherFolder,
    kUpdate,  // its update did not end whole (update.status says how)
};

struct ShelfBookReport {
    ShelfBookState state = ShelfBookState::kWaiting;
    ShelfFailure failure = ShelfFailure::kNone;
    ListFailure listFailure = ListFailure::kNone;
    int listStatus = 0;  // the list page's HTTP status; 0 when it never answered
    FetchFailure listFetchFailure = FetchFailure::kNone;  // why it never answered
    ListComparison comparison;
    BookRunReport update;  // once the update has run
    bool updated = false;  // the update ran

    bool Whole() const { return state == ShelfBookState::kDone; }
};

struct ShelfRequest {
    std::vector<ShelfBook> books;
    bool update = false;  // false: check only; nothing is written
    // How each book is downloaded and merged (its list address and rule name are the book's);
    // `stop` stops the whole run. A book that has an EPUB gets it written again with its update,
    // asked for or not, so that it never falls behind the text book.
    BookRunRequest run;
    int listSitesAtOnce = kListSitesAtOnce;
};

struct ShelfObserver {
    // A book's report has changed. Called one at a time, from the run's threads.
    std::function<void(size_t book, const ShelfBookReport& report)> bookChanged;
    // The book being updated: its run's progress, as BookRunObserver::tick.
    std::function<void(size_t book, const BookRunProgress& progress)> updateProgress;
};

// Checks (and, with `update`, updates) the books; the reports are in the order of the books.
std::vector<ShelfBookReport> RunShelf(WorkerPool& pool, const ShelfRequest& request,
                                      const ShelfObserver& observer = {});

}  // namespace lorvane

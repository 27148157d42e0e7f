// The rows of a book's chapter list: number, title, address as the list page gave it, download
// status and check mark. Rows are added, moved and removed by the thread that owns the list;
// workers read rows and write statuses and check marks from any thread, under the table's lock.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/web/page_fetch.h"

namespace lorvane {

// Where a row's download stands. The words a window or a terminal shows for each are theirs
// (StatusText); the core decides by the value.
enum class RowStatus {
    kWaiting,      // not downloaded yet
    kDownloading,  // the first attempt is under way
    kRetrying,     // a later attempt is under way (ChapterRow::attempt says which)
    kDone,         // the chapter file is written
    kFailed,       // every attempt failed
    kSaveFailed,   // the page came, but the chapter file could not be written
    kSaved,        // saved by an earlier run: the book's index says its file holds this chapter
};

// Whether the row's chapter file holds its chapter, written by this run or an earlier one.
inline bool IsSaved(RowStatus status) {
    return status == RowStatus::kDone || status == RowStatus::kSaved;
}

// Why the latest attempt at a row gave no chapter.
enum class FailureReason {
    kNone,
    kHttpStatus,        // the server answered an error status; detail: the status code
    kConnection,        // no answer: reset, cut or otherwise broken off
    kTimeout,           // no answer in time
    kRefused,           // the site refused the connection
    kNameNotFound,      // the site's name could not be looked up
    kTooManyRedirects,  // the page redirected too often (to itself, say)
    kEmptyPage,         // an answer without a body
    kNoMarkers,         // the page lacks the rule's chapter markers
    kBlockPage,         // a short text holding a throttle or check-page phrase; detail: the phrase
    kDuplicate,         // the same text as another chapter address; detail: that address
    kTooShort,          // shorter than the reader's minimum; detail: its length in characters
    kCannotWrite,       // the chapter file could not be written; detail: the file
};

// The failure of a fetch that gave no answer (FetchFailure::kNone gives kNone).
FailureReason FailureReasonOf(FetchFailure failure);

struct RowFailure {
    FailureReason reason = FailureReason::kNone;
    std::string detail;   // GBK
    int systemError = 0;  // kCannotWrite: why the system refused the write (an errno value)
    bool operator==(const RowFailure&) const = default;
};

struct ChapterRow {
    std::string number;  // column 0: the row number as text, carried along when rows move
    std::string title;
    std::string address;
    RowStatus status = RowStatus::kWaiting;
    bool checked = false;
    int attempt = 0;       // the attempt under way, from 1; 0 before the first
    RowFailure failure{};  // of the latest attempt; cleared when the chapter is saved
};

class ChapterTable {
  public:
    // Called after a worker changed a row's status or check mark, on the worker's thread.
    using RowChanged = std::function<void(int row)>;

    int RowCount() const;
    // A copy of the row; an empty row when the index is out of range.
    ChapterRow Row(int index) const;
    std::vector<ChapterRow> Rows() const;

    // Structural changes: owner thread only.
    void SetRows(std::vector<ChapterRow> rows);
    void InsertRow(int index, ChapterRow row);
    void RemoveRow(int index);
    void ReplaceRow(int index, ChapterRow row);
    // Runs `edit` on all rows under the table's lock, so that a bulk command on the owner thread
    // and the workers' cell writes never interleave.
    void Edit(const std::function<void(std::vector<ChapterRow>&)>& edit);

    // Cell changes, from any thread; false when the index is out of range.
    bool SetStatus(int index, RowStatus status, int attempt = 0);
    bool SetChecked(int index, bool checked);
    bool SetNumber(int index, const std::string& number);
    bool SetFailure(int index, RowFailure failure);

    void SetRowChanged(RowChanged listener);

  private:
    // Changes one row under the lock and tells the listener; false when out of range.
    bool ChangeRow(int index, const std::function<void(ChapterRow&)>& change);
    void Notify(int index) const;

    mutable std::mutex mutex_;
    std::vector<ChapterRow> rows_;
    RowChanged rowChanged_;
};

}  // namespace lorvane

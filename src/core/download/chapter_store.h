// Where a run's chapters go: a row's chapter text is claimed against the texts the run has seen
// (a site that gives many addresses one page shows itself), written as the row's chapter file and
// recorded in the book's index; a row saved with a text later known to be such a page loses its
// file and is taken up again. Safe from any thread.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "core/download/chapter_checks.h"
#include "core/download/download_settings.h"
#include "core/download/failure_tally.h"
#include "core/download/row_reporter.h"

namespace lorvane {

class ChapterStore {
  public:
    ChapterStore(RowReporter& rows, FailureTally& failures, const RunActions& actions,
                 const DownloadSettings& settings)
        : rows_(rows), failures_(failures), actions_(actions), settings_(settings) {}
    ChapterStore(const ChapterStore&) = delete;
    ChapterStore& operator=(const ChapterStore&) = delete;

    // A row's chapter `body` (cut from its page at `address`) against the texts of the run
    // (SeenTexts): a kDuplicate failure naming another row's address when the site gives one text
    // for many addresses. The rows saved earlier with that text then lose their files and are
    // taken up again (once; after that they fail).
    RowFailure ClaimText(int rowIndex, const std::string& address, const std::string& body);

    enum class SaveResult {
        kSaved,        // the row is unchecked, shows kDone and counts in SavedCount
        kCannotWrite,  // the row keeps its check mark, shows kSaveFailed and counts as failed;
                       // the run is asked to stop (RunActions::stopForWriteFailure)
        kNotOwnText,   // the text proved another address's while the row's task ran: not saved
    };
    // Writes `text` as the row's chapter file (atomically) and records it in the book's index.
    // `row` is the row as its task knows it (title, and whether it shows a failure to clear) and
    // `address` its full chapter address; both move into the index.
    SaveResult Save(int rowIndex, ChapterRow& row, std::string& address, const std::string& text);
    // Save for the row as the table has it.
    SaveResult Save(int rowIndex, const std::string& text);

    int SavedCount() const;

    // The row's full chapter address.
    std::string AddressOf(const ChapterRow& row) const {
        return settings_.addressPrefix + row.address;
    }

  private:
    // A row's text turned out to be another address's: its file goes and the row is taken up again.
    void Redo(int rowIndex, const std::string& otherAddress);
    std::mutex& RowLock(int rowIndex) {
        return rowLocks_[static_cast<size_t>(rowIndex) % rowLocks_.size()];
    }

    RowReporter& rows_;
    FailureTally& failures_;
    const RunActions& actions_;
    const DownloadSettings& settings_;
    SeenTexts seenTexts_;
    int savedCount_ = 0;  // under the progress lock

    // A row's save, and the undoing of a save that proved to be another chapter's text, happen
    // under the row's lock.
    std::array<std::mutex, 64> rowLocks_;
    std::mutex redoMutex_;
    // Rows whose text proved another address's while their task still ran, with that address.
    std::map<int, std::string> tainted_;
    std::atomic<int> taintedCount_{0};  // its size, read without the lock
    std::set<int> redone_;              // rows taken up again
};

}  // namespace lorvane

/*
 * Saves a run's chapters and undoes saves whose text later proves shared by other addresses.
 * ClaimText checks a body against SeenTexts and, on a duplicate, calls Redo for each earlier row
 * named. For a row still running, Redo marks it tainted so its own Save refuses the text; for a
 * saved row, it removes the file and index entry, lowers the saved count, and requeues the row
 * once before failing it. Save and Redo take the same row lock.
 */
#include "core/download/chapter_store.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/files/file_io.h"
#include "core/text/gbk_text.h"

namespace lorvane {

RowFailure ChapterStore::ClaimText(int rowIndex, const std::string& address,
                                   const std::string& body) {
    const SeenTexts::Claim claim = seenTexts_.ClaimText(body, address, rowIndex);
    if (!claim.duplicate) return {};
    // Negative rows and the claiming row itself are skipped.
    for (int row : claim.redo) {
        if (row >= 0 && row != rowIndex) Redo(row, address);
    }
    return {FailureReason::kDuplicate, AddressOf(rows_.Table().Row(claim.otherRow))};
}

void ChapterStore::Redo(int rowIndex, const std::string& otherAddress) {
    const RowFailure failure{FailureReason::kDuplicate, otherAddress};
    bool requeue = false;
    {
        std::lock_guard rowLock(RowLock(rowIndex));
        // Save holds this same lock, so either Save later finds the taint or Redo finds the row
        // already kDone.
        if (rows_.Table().Row(rowIndex).status != RowStatus::kDone) {
            // Its task has not saved it yet: it sees this when it comes to save, and tries again.
            std::lock_guard lock(redoMutex_);
            // The count rises only when the key is new, so taintedCount_ keeps equal to the map's
            // size; a second taint just replaces the address.
            if (tainted_.insert_or_assign(rowIndex, otherAddress).second) ++taintedCount_;
            return;
        }
        std::error_code ignored;
        std::filesystem::remove(ChapterFileInFolder(settings_.book.folder, rowIndex), ignored);
        // Index entries are keyed by rowIndex + 1, as in Save.
        if (settings_.index) settings_.index->Forget(rowIndex + 1);
        {
            std::lock_guard section(rows_.ProgressLock());
            --savedCount_;
        }
        rows_.Checked(rowIndex, true);
        rows_.Failure(rowIndex, failure);
        {
            std::lock_guard lock(redoMutex_);
            // A row is requeued at most once, and only when a requeue action exists; otherwise it
            // counts as failed.
            requeue = actions_.requeue && redone_.insert(rowIndex).second;
        }
        if (requeue) rows_.Status(rowIndex, RowStatus::kWaiting);
    }
    if (requeue) {
        // The requeue and the failure are called after the row lock is released.
        actions_.requeue(rowIndex);
    } else {
        failures_.Fail(rowIndex, RowStatus::kFailed, std::nullopt, false);
    }
}

ChapterStore::SaveResult ChapterStore::Save(int rowIndex, const std::string& text) {
    ChapterRow row = rows_.Table().Row(rowIndex);
    std::string address = AddressOf(row);
    return Save(rowIndex, row, address, text);
}

ChapterStore::SaveResult ChapterStore::Save(int rowIndex, ChapterRow& row, std::string& address,
                                            const std::string& text) {
    const std::filesystem::path file = ChapterFileInFolder(settings_.book.folder, rowIndex);
    bool saved = false;
    RowFailure writeFailure;
    {
        std::lock_guard rowLock(RowLock(rowIndex));
        // The atomic count lets saves skip redoMutex_ entirely while no row is tainted.
        if (taintedCount_.load() > 0) {
            std::lock_guard lock(redoMutex_);
            const auto tainted = tainted_.find(rowIndex);
            if (tainted != tainted_.end()) {
                rows_.Failure(rowIndex, {FailureReason::kDuplicate, tainted->second});
                tainted_.erase(tainted);
                --taintedCount_;
                return SaveResult::kNotOwnText;
            }
        }
        rows_.Settled(rowIndex);
        if (settings_.index) settings_.index->BeforeWrite(rowIndex + 1, address);
        saved = WriteFileAtomically(file, text);
        if (!saved) {
            // errno is read at once, before any other call can change it.
            writeFailure = {FailureReason::kCannotWrite, Utf8ToGbk(file.string()), errno};
            rows_.Failure(rowIndex, writeFailure);
        } else {
            if (settings_.index) {
                settings_.index->Saved(rowIndex + 1,
                                       {std::move(address), std::move(row.title), text.size()});
            }
            rows_.Checked(rowIndex, false);
            if (row.failure.reason != FailureReason::kNone) rows_.Failure(rowIndex, {});
            rows_.Status(rowIndex, RowStatus::kDone);
        }
    }
    if (!saved) {
        // The disk or the folder, not the site: no part of a run of the site's failures.
        failures_.Fail(rowIndex, RowStatus::kSaveFailed, std::nullopt, false);
        if (actions_.stopForWriteFailure) actions_.stopForWriteFailure(writeFailure);
        return SaveResult::kCannotWrite;
    }
    failures_.Saved();
    // savedCount_ shares the progress lock with Redo's decrement, so the reported progress stays
    // consistent.
    std::lock_guard section(rows_.ProgressLock());
    rows_.Progress(++savedCount_);
    return SaveResult::kSaved;
}

int ChapterStore::SavedCount() const {
    std::lock_guard section(rows_.ProgressLock());
    return savedCount_;
}

}  // namespace lorvane

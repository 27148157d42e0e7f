/*
 * Implements the locked chapter table: reads return copies taken under mutex_, and structural
 * edits and bulk Edit callbacks run wholly under the lock. Single-cell setters go through
 * ChangeRow, which releases the lock before telling the listener. Notify copies the listener under
 * the lock and calls it outside, so a listener may read the table (Row, say) without blocking on
 * the non-recursive mutex.
 */
#include "core/chapters/chapter_table.h"

#include <algorithm>

namespace lorvane {

// Any value without its own case, kConnection included, leaves the switch and gives kConnection.
FailureReason FailureReasonOf(FetchFailure failure) {
    switch (failure) {
        case FetchFailure::kNone:
            return FailureReason::kNone;
        case FetchFailure::kTimeout:
            return FailureReason::kTimeout;
        case FetchFailure::kRefused:
            return FailureReason::kRefused;
        case FetchFailure::kNameNotFound:
            return FailureReason::kNameNotFound;
        case FetchFailure::kTooManyRedirects:
            return FailureReason::kTooManyRedirects;
        case FetchFailure::kConnection:
            break;
    }
    return FailureReason::kConnection;
}

int ChapterTable::RowCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

ChapterRow ChapterTable::Row(int index) const {
    std::lock_guard lock(mutex_);
    // An index out of range, negative ones included, gives a default row: empty texts, kWaiting,
    // unchecked, attempt 0.
    if (index < 0 || index >= static_cast<int>(rows_.size())) return {};
    return rows_[index];
}

std::vector<ChapterRow> ChapterTable::Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

void ChapterTable::SetRows(std::vector<ChapterRow> rows) {
    std::lock_guard lock(mutex_);
    rows_ = std::move(rows);
}

void ChapterTable::InsertRow(int index, ChapterRow row) {
    std::lock_guard lock(mutex_);
    // An index past either end is clamped, so -3 inserts at the front and size() + 5 appends.
    index = std::clamp(index, 0, static_cast<int>(rows_.size()));
    rows_.insert(rows_.begin() + index, std::move(row));
}

void ChapterTable::RemoveRow(int index) {
    std::lock_guard lock(mutex_);
    if (index >= 0 && index < static_cast<int>(rows_.size())) rows_.erase(rows_.begin() + index);
}

void ChapterTable::ReplaceRow(int index, ChapterRow row) {
    std::lock_guard lock(mutex_);
    if (index >= 0 && index < static_cast<int>(rows_.size())) rows_[index] = std::move(row);
}

// The mutex is held while `edit` runs, so the callback must not call back into the table; no
// listener is told of the change.
void ChapterTable::Edit(const std::function<void(std::vector<ChapterRow>&)>& edit) {
    std::lock_guard lock(mutex_);
    edit(rows_);
}

bool ChapterTable::ChangeRow(int index, const std::function<void(ChapterRow&)>& change) {
    {
        std::lock_guard lock(mutex_);
        if (index < 0 || index >= static_cast<int>(rows_.size())) return false;
        change(rows_[index]);
    }
    // The listener is called after the lock is released, so by the time it reads the table the row
    // at `index` may already have changed again.
    Notify(index);
    return true;
}

bool ChapterTable::SetStatus(int index, RowStatus status, int attempt) {
    return ChangeRow(index, [&](ChapterRow& row) {
        row.status = status;
        row.attempt = attempt;
    });
}

bool ChapterTable::SetChecked(int index, bool checked) {
    return ChangeRow(index, [&](ChapterRow& row) { row.checked = checked; });
}

bool ChapterTable::SetNumber(int index, const std::string& number) {
    return ChangeRow(index, [&](ChapterRow& row) { row.number = number; });
}

bool ChapterTable::SetFailure(int index, RowFailure failure) {
    return ChangeRow(index, [&](ChapterRow& row) { row.failure = std::move(failure); });
}

void ChapterTable::SetRowChanged(RowChanged listener) {
    std::lock_guard lock(mutex_);
    rowChanged_ = std::move(listener);
}

void ChapterTable::Notify(int index) const {
    // Copying under the lock lets SetRowChanged replace the listener from another thread while
    // this call uses its own copy.
    RowChanged listener;
    {
        std::lock_guard lock(mutex_);
        listener = rowChanged_;
    }
    if (listener) listener(index);
}

}  // namespace lorvane

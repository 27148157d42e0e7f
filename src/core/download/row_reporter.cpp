/*
 * Each method writes the row change to the chapter table first and then calls whichever
 * DownloadCallbacks are set, skipping empty ones. Only Began takes the progress lock. Checked
 * tells no watcher.
 */
#include "core/download/row_reporter.h"

#include <mutex>

namespace lorvane {

void RowReporter::Began(int rowIndex) {
    std::lock_guard section(progressLock_);
    if (callbacks_.rowStarted) callbacks_.rowStarted(rowIndex);
}

// The table is set before rowChanged fires, so a watcher that reads the row back sees the new
// status and attempt.
void RowReporter::Status(int rowIndex, RowStatus status, int attempt) {
    table_.SetStatus(rowIndex, status, attempt);
    if (callbacks_.rowChanged) callbacks_.rowChanged(rowIndex);
}

void RowReporter::Failure(int rowIndex, RowFailure failure) {
    table_.SetFailure(rowIndex, std::move(failure));
    if (callbacks_.rowChanged) callbacks_.rowChanged(rowIndex);
}

void RowReporter::Checked(int rowIndex, bool checked) {
    table_.SetChecked(rowIndex, checked);
}

void RowReporter::Settled(int rowIndex) {
    if (callbacks_.rowSettled) callbacks_.rowSettled(rowIndex);
}

void RowReporter::Progress(int savedCount) {
    if (callbacks_.progress) callbacks_.progress(savedCount);
}

}  // namespace lorvane

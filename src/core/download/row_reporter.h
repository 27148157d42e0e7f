// How a run's rows change where others see them: a row's status, failure reason and check mark are
// written to the chapter table and the run's watcher is told (DownloadCallbacks). Safe from any
// thread.
#pragma once

#include "core/chapters/chapter_table.h"
#include "core/download/download_settings.h"
#include "core/pool/section_lock.h"

namespace lorvane {

class RowReporter {
  public:
    RowReporter(ChapterTable& table, DownloadCallbacks callbacks)
        : table_(table), callbacks_(std::move(callbacks)) {}
    RowReporter(const RowReporter&) = delete;
    RowReporter& operator=(const RowReporter&) = delete;

    ChapterTable& Table() const { return table_; }

    // A task has begun on the row: rowStarted, under the progress lock.
    void Began(int rowIndex);
    void Status(int rowIndex, RowStatus status, int attempt = 0);
    void Failure(int rowIndex, RowFailure failure);
    void Checked(int rowIndex, bool checked);
    // The row needs no more watching (rowSettled).
    void Settled(int rowIndex);
    // A chapter was saved: `savedCount` in all (progress), under the progress lock.
    void Progress(int savedCount);

    // Serialises rowStarted and the progress count; re-entrant.
    SectionLock& ProgressLock() const { return progressLock_; }

  private:
    ChapterTable& table_;
    const DownloadCallbacks callbacks_;
    mutable SectionLock progressLock_;
};

}  // namespace lorvane

// The rows a run has given up: how many, which, and how many in a row, for the run to pause itself
// before it burns the rest of the book on a site that has shut us out, and to take them up again
// when it goes on. Safe from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "core/download/download_settings.h"
#include "core/download/row_reporter.h"
#include "core/pool/atomic_counter.h"

namespace lorvane {

class FailureTally {
  public:
    // After `failuresBeforePause` rows in a row have failed by the site, the run is asked to pause
    // (RunActions::pauseForFailures); 0: never.
    FailureTally(RowReporter& rows, const RunActions& actions, int failuresBeforePause)
        : rows_(rows), actions_(actions), failuresBeforePause_(failuresBeforePause) {}
    FailureTally(const FailureTally&) = delete;
    FailureTally& operator=(const FailureTally&) = delete;

    // A row given up with `status` (kFailed or kSaveFailed), unless its attempts went out before
    // the run last took its failed rows up again (`takenUpBefore`: the take-ups then), when it is
    // taken up too. Only failures that may be the site refusing us count towards the pause
    // (`bySite`).
    void Fail(int rowIndex, RowStatus status, std::optional<int> takenUpBefore, bool bySite);
    // A chapter was saved: the rows failed before it are no run of failures any more.
    void Saved();

    // The rows that failed in this run, put back to kWaiting and no longer counted as failed, for
    // the run to take up again after it paused itself: a site that shuts us out often starts
    // with a few refusals between the last chapters it still serves. A row whose attempts went
    // out before this and fail after is taken up again too.
    std::vector<int> TakeFailedRows();
    // Times TakeFailedRows has been called: an attempt notes it when it goes out.
    int TakeUps() const { return takeUps_.load(); }

    int Count() const { return failedCount_.Get(); }

  private:
    RowReporter& rows_;
    const RunActions& actions_;
    const int failuresBeforePause_;

    std::mutex mutex_;
    std::vector<int> failedRows_;       // rows failed in this run, in order
    std::atomic<int> streakLength_{0};  // rows failed by the site since the last save
    std::atomic<int> takeUps_{0};
    AtomicCounter failedCount_;
};

}  // namespace lorvane

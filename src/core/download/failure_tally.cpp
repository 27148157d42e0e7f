#include "core/download/failure_tally.h"

namespace lorvane {

void FailureTally::Fail(int rowIndex, RowStatus status, std::optional<int> takenUpBefore,
                        bool bySite) {
    bool requeue = false;
    bool pause = false;
    {
        // Under the lock that TakeFailedRows takes, so that a row fails either before a take-up,
        // and is taken up, or after it, and is taken up if its attempts went out before.
        std::lock_guard lock(mutex_);
        requeue = takenUpBefore && *takenUpBefore != takeUps_.load() && actions_.requeue;
        if (!requeue) {
            rows_.Status(rowIndex, status);
            failedCount_.Increment();
            failedRows_.push_back(rowIndex);
            pause = bySite && ++streakLength_ == failuresBeforePause_;
        }
    }
    if (requeue) {
        rows_.Status(rowIndex, RowStatus::kWaiting);
        actions_.requeue(rowIndex);
    }
    if (pause && actions_.pauseForFailures) {
        actions_.pauseForFailures(rows_.Table().Row(rowIndex).failure);
    }
}

void FailureTally::Saved() {
    // Most rows are saved with no failure before them: nothing to clear, no lock to take.
    if (streakLength_.load() == 0) return;
    std::lock_guard lock(mutex_);
    streakLength_ = 0;
}

std::vector<int> FailureTally::TakeFailedRows() {
    std::vector<int> failed;
    {
        std::lock_guard lock(mutex_);
        failed.swap(failedRows_);
        streakLength_ = 0;
        ++takeUps_;
    }
    std::vector<int> taken;
    for (int rowIndex : failed) {
        const RowStatus status = rows_.Table().Row(rowIndex).status;
        if (status != RowStatus::kFailed && status != RowStatus::kSaveFailed) continue;
        failedCount_.Decrement();
        rows_.Status(rowIndex, RowStatus::kWaiting);
        taken.push_back(rowIndex);
    }
    return taken;
}

}  // namespace lorvane

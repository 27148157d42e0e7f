// A lane of a download run: one thread taking rows from the run's queue and driving up to a number
// of their transfers at once through libcurl's multi interface, judging and saving each page as its
// transfer ends. Many transfers on one thread cost a fraction of one blocked thread per transfer:
// the thread sleeps only when none of its transfers has anything to read. A run posts a lane per
// processor core (at most four) to the worker pool, and shares the transfers it may have at once
// among them.
#pragma once

#include <deque>
#include <mutex>
#include <optional>

#include "core/download/chapter_downloader.h"

namespace lorvane {

// The rows a run's lanes are to take, in order, and the lanes taking them. Safe from any thread.
class RowQueue {
  public:
    // Adds a row. True when no lane is left to take it: the caller counts one in (Join) and posts
    // it.
    bool Push(int rowIndex);
    std::optional<int> Next();
    // Drops the rows no lane has taken yet.
    void Clear();
    // The rows waiting.
    size_t Size() const;

    void Join();
    // A lane with no row in hand leaves when no row waits; false when one does.
    bool Leave();

  private:
    mutable std::mutex mutex_;
    std::deque<int> rows_;
    int lanes_ = 0;
};

// Runs a lane until `rows` has none left for it and its rows have ended; at most `transfers` at
// once.
void RunLane(ChapterDownloader& downloader, RowQueue& rows, int transfers);

}  // namespace lorvane

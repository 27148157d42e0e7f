// A run over books of the shelf (core/shelf/shelf_run.h) on a thread of its own, its reports
// handed to the window's thread as signals. Pause holds the downloads (and the next book); stop
// ends the run within a second. Destroying the job stops the run and waits for its end.
#pragma once

#include <QObject>
#include <atomic>
#include <thread>

#include "core/shelf/shelf_run.h"

namespace lorvane {

class WorkerPool;

class ShelfRunJob : public QObject {
    Q_OBJECT
  public:
    // Starts the run at once; `request.run.stop` and `.pause` are the job's own.
    ShelfRunJob(WorkerPool& pool, ShelfRequest request, QObject* parent = nullptr);
    ~ShelfRunJob() override;

    void setPaused(bool paused) { pause_ = paused; }
    bool paused() const { return pause_; }
    void stop() { stop_ = true; }
    bool stopped() const { return stop_; }

  signals:
    // Positions are those of the request's books.
    void bookChanged(int book, const lorvane::ShelfBookReport& report);
    void updateProgress(int book, const lorvane::BookRunProgress& progress);
    void finished();

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> pause_{false};
    std::thread thread_;
};

}  // namespace lorvane

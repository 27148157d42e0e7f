/*
 * Starts the shelf run on a thread of its own, pointing the request's stop and pause at the job's
 * atomics, and posts each observer report as a queued call on the job, so the signals are emitted
 * on the job's thread and finished follows the last. The destructor sets stop and joins.
 */
#include "ui/shelf_run_job.h"

#include "core/pool/worker_pool.h"

namespace lorvane {

ShelfRunJob::ShelfRunJob(WorkerPool& pool, ShelfRequest request, QObject* parent)
    : QObject(parent) {
    request.run.stop = &stop_;
    request.run.pause = &pause_;
    thread_ = std::thread([this, &pool, request = std::move(request)] {
        // Queued to the window's thread; the job outlives the run, which it joins.
        ShelfObserver observer;
        observer.bookChanged = [this](size_t book, const ShelfBookReport& report) {
            // The report is captured by value, as the reference the core passes is not known to
            // live until the queued call runs.
            QMetaObject::invokeMethod(
                this, [this, book, report] { emit bookChanged(static_cast<int>(book), report); },
                Qt::QueuedConnection);
        };
        observer.updateProgress = [this](size_t book, const BookRunProgress& progress) {
            QMetaObject::invokeMethod(
                this,
                [this, book, progress] { emit updateProgress(static_cast<int>(book), progress); },
                Qt::QueuedConnection);
        };
        RunShelf(pool, request, observer);
        QMetaObject::invokeMethod(
            this, [this] { emit finished(); }, Qt::QueuedConnection);
    });
}

ShelfRunJob::~ShelfRunJob() {
    stop_ = true;
    thread_.join();
}

}  // namespace lorvane

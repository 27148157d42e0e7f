// The hand-over of one download run from the worker threads to the window. The core's callbacks
// run on whatever thread reports; they gather the reports and the window's thread takes them in
// batches, emitting these signals there in the order the run reported, at most one batch a frame.
// A fast site reports thousands of rows a second: one queued event per report cost the run more
// than the download, and woke the window's thread for each.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <mutex>
#include <vector>

#include "core/download/chapter_downloader.h"

namespace lorvane {

class RunEvents : public QObject {
    Q_OBJECT
  public:
    explicit RunEvents(QObject* parent = nullptr);

    // Callbacks for the run's ChapterDownloader and its end; this object must outlive the run.
    DownloadCallbacks callbacks();
    std::function<void()> endedCallback();

  signals:
    void rowStarted(int row);
    void rowChanged(int row);
    void rowSettled(int row);
    void progress(int downloadedCount);
    // The run has paused itself after a run of failed rows; `reason` is the latest one's.
    void stalled(const QString& reason);
    // Every task of the run has ended.
    void ended();

  private:
    struct Report {
        enum Kind { kStarted, kChanged, kSettled, kProgress, kStalled, kEnded } kind;
        int value = 0;   // the row, or the count of saved chapters
        QString reason;  // of kStalled
    };
    // On any thread: adds the report, and asks the window's thread for a delivery when none is
    // asked for yet.
    void gather(Report report);
    // On the window's thread: emits every report gathered so far, and takes the next ones a frame
    // later.
    void deliver();

    std::mutex mutex_;
    std::vector<Report> gathered_;  // under mutex_
    bool deliveryAsked_ = false;    // under mutex_: a delivery is queued or its frame runs
    QTimer nextDelivery_;
};

}  // namespace lorvane

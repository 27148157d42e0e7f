// The hand-over of one download run from the worker threads to the window. The core's callbacks
// emit these signals on whatever thread they run; receivers connect with Qt::QueuedConnection, so
// every widget change happens on the window's thread, in the order the run reported it.
#pragma once

#include <QObject>
#include <functional>

#include "core/download/chapter_downloader.h"

namespace lorvane {

class RunEvents : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Callbacks for the run's ChapterDownloader and its end; this object must outlive the run.
    DownloadCallbacks Callbacks();
    std::function<void()> EndedCallback();

  signals:
    void rowStarted(int row);
    void rowChanged(int row);
    void rowSettled(int row);
    void progress(int downloadedCount);
    // The run has paused itself after a run of failed rows; `reason` is the latest one's.
    void stalled(const QString& reason);
    // Every task of the run has ended.
    void ended();
};

}  // namespace lorvane

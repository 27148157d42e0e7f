// Work run on a thread of its own, with its result handed to the window's thread. The thread is
// not joined: the job can be abandoned (or destroyed with its window) at once; the work is then
// told to stop and its result, should one still come, dropped.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

namespace lorvane {

class BackgroundJob : public QObject {
    Q_OBJECT
  public:
    // What runs on the window's thread with the work's result.
    using Done = std::function<void()>;
    // The work: runs on its own thread, may look at `stop`, returns what to do with its result.
    using Work = std::function<Done(const std::atomic<bool>& stop)>;

    explicit BackgroundJob(QObject* parent);
    // Abandons the work still running.
    ~BackgroundJob() override;

    // Starts `work` on a new thread; its Done runs on this object's thread unless the job has
    // been abandoned or destroyed since. Several pieces of work may run at once.
    void start(Work work);
    // Tells the work started so far to stop and drops its results; later work runs as usual.
    void abandon();

  private:
    struct Link;
    std::shared_ptr<Link> link_;
};

}  // namespace lorvane

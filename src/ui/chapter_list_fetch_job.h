// Runs a chapter list fetch on a thread of its own and hands the result to the GUI thread. The
// thread is not joined: a window closed during a slow fetch closes at once, and a result that
// arrives after its job has gone is dropped.
#pragma once

#include <QObject>
#include <memory>

#include "core/chapters/chapter_list_fetch.h"

namespace lorvane {

class ChapterListFetchJob : public QObject {
    Q_OBJECT
  public:
    explicit ChapterListFetchJob(QObject* parent = nullptr);
    ~ChapterListFetchJob() override;

    // Starts the fetch; false while one is still running.
    bool start(ChapterListRequest request);
    bool running() const { return running_; }

  signals:
    // On the GUI thread.
    void finished(const lorvane::ChapterListResult& result);

  private:
    struct Link;
    std::shared_ptr<Link> link_;
    bool running_ = false;
};

}  // namespace lorvane

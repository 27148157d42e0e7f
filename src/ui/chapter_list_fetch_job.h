// One chapter list fetch, run on a thread of its own, with its result handed to the window's
// thread. The thread is not joined: a fetch can be abandoned (a new fetch, another address, the
// window closing) at once; its transfer is then stopped and its result, should one still come,
// dropped.
#pragma once

#include <QObject>

#include "core/chapters/chapter_list_fetch.h"

namespace lorvane {

class BackgroundJob;

class ChapterListFetchJob : public QObject {
    Q_OBJECT
  public:
    explicit ChapterListFetchJob(QObject* parent);
    // Abandons the fetch if it is still running.
    ~ChapterListFetchJob() override;

    // Starts the fetch; connect to `finished` first.
    void start(ChapterListRequest request);
    // Stops the fetch and drops its result: `finished` will not be emitted.
    void abandon();

  signals:
    // On the window's thread.
    void finished(const lorvane::ChapterListResult& result);

  private:
    BackgroundJob* job_;
};

}  // namespace lorvane

#include "ui/chapter_list_fetch_job.h"

#include <mutex>
#include <thread>

namespace lorvane {

// The thread's way back to its job; cut when the job goes.
struct ChapterListFetchJob::Link {
    std::mutex mutex;
    ChapterListFetchJob* job = nullptr;
};

ChapterListFetchJob::ChapterListFetchJob(QObject* parent)
    : QObject(parent), link_(std::make_shared<Link>()) {
    link_->job = this;
}

ChapterListFetchJob::~ChapterListFetchJob() {
    std::lock_guard lock(link_->mutex);
    link_->job = nullptr;
}

bool ChapterListFetchJob::start(ChapterListRequest request) {
    if (running_) return false;
    running_ = true;
    std::thread([link = link_, request = std::move(request)] {
        ChapterListResult result = FetchChapterList(request);
        std::lock_guard lock(link->mutex);
        ChapterListFetchJob* job = link->job;
        if (job == nullptr) return;
        // Posted while the job is known to live; Qt drops the call if the job dies before it runs.
        QMetaObject::invokeMethod(
            job,
            [job, result = std::move(result)] {
                job->running_ = false;
                emit job->finished(result);
            },
            Qt::QueuedConnection);
    }).detach();
    return true;
}

}  // namespace lorvane

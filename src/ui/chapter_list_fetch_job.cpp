#include "ui/chapter_list_fetch_job.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace lorvane {

// The thread's way back to its job; cut when the job is abandoned or goes.
struct ChapterListFetchJob::Link {
    std::mutex mutex;
    ChapterListFetchJob* job = nullptr;
    std::atomic<bool> stop{false};
};

ChapterListFetchJob::ChapterListFetchJob(QObject* parent)
    : QObject(parent), link_(std::make_shared<Link>()) {
    link_->job = this;
}

void ChapterListFetchJob::start(ChapterListRequest request) {
    request.stop = &link_->stop;
    std::thread([link = link_, request = std::move(request)] {
        const ChapterListResult result = FetchChapterList(request);
        std::lock_guard lock(link->mutex);
        // Emitted while the job is known to live; the window's thread receives it queued.
        if (link->job != nullptr) emit link->job->finished(result);
    }).detach();
}

ChapterListFetchJob::~ChapterListFetchJob() {
    abandon();
}

void ChapterListFetchJob::abandon() {
    link_->stop = true;
    std::lock_guard lock(link_->mutex);
    link_->job = nullptr;
}

}  // namespace lorvane

#include "ui/background_job.h"

#include <mutex>
#include <thread>

namespace lorvane {

// The threads' way back to their job; cut when the job abandons them or goes.
struct BackgroundJob::Link {
    explicit Link(BackgroundJob* owner) : job(owner) {}
    std::mutex mutex;
    BackgroundJob* job;
    std::atomic<bool> stop{false};
};

BackgroundJob::BackgroundJob(QObject* parent)
    : QObject(parent), link_(std::make_shared<Link>(this)) {}

BackgroundJob::~BackgroundJob() {
    abandon();
}

void BackgroundJob::start(Work work) {
    std::thread([link = link_, work = std::move(work)] {
        Done done = work(link->stop);
        std::lock_guard lock(link->mutex);
        // Queued while the job is known to live; dropped by Qt should the job go before it runs.
        if (link->job == nullptr) return;
        QMetaObject::invokeMethod(
            link->job,
            [link, done = std::move(done)] {
                if (link->job != nullptr) done();
            },
            Qt::QueuedConnection);
    }).detach();
}

void BackgroundJob::abandon() {
    link_->stop = true;
    {
        std::lock_guard lock(link_->mutex);
        link_->job = nullptr;
    }
    link_ = std::make_shared<Link>(this);
}

}  // namespace lorvane

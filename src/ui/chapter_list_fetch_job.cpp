/*
 * Runs FetchChapterList through a BackgroundJob: the fetch runs on a worker thread that sees the
 * job's stop flag, and its result comes back as `finished`.
 */
#include "ui/chapter_list_fetch_job.h"

#include "ui/background_job.h"

namespace lorvane {

ChapterListFetchJob::ChapterListFetchJob(QObject* parent)
    : QObject(parent), job_(new BackgroundJob(this)) {}

void ChapterListFetchJob::start(ChapterListRequest request) {
    job_->start([this, request = std::move(request)](const std::atomic<bool>& stop) mutable {
        // Lets `abandon` stop the transfer under way.
        request.stop = &stop;
        ChapterListResult result = FetchChapterList(request);
        return [this, result = std::move(result)] { emit finished(result); };
    });
}

ChapterListFetchJob::~ChapterListFetchJob() {
    abandon();
}

void ChapterListFetchJob::abandon() {
    job_->abandon();
}

}  // namespace lorvane

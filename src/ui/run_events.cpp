#include "ui/run_events.h"

#include "core/download/download_texts.h"
#include "ui/qt_text.h"

namespace lorvane {
namespace {

// A frame: the list follows the run as closely as the eye can, and the run's threads wake the
// window's at most this often.
constexpr int kDeliveryIntervalMs = 16;

}  // namespace

RunEvents::RunEvents(QObject* parent) : QObject(parent) {
    nextDelivery_.setSingleShot(true);
    nextDelivery_.setInterval(kDeliveryIntervalMs);
    connect(&nextDelivery_, &QTimer::timeout, this, &RunEvents::deliver);
}

DownloadCallbacks RunEvents::callbacks() {
    DownloadCallbacks callbacks;
    callbacks.rowStarted = [this](int row) { gather({Report::kStarted, row, {}}); };
    callbacks.rowChanged = [this](int row) { gather({Report::kChanged, row, {}}); };
    callbacks.rowSettled = [this](int row) { gather({Report::kSettled, row, {}}); };
    callbacks.progress = [this](int downloaded) { gather({Report::kProgress, downloaded, {}}); };
    callbacks.stalled = [this](const RowFailure& failure) {
        gather({Report::kStalled, 0, FromGbk(FailureText(failure))});
    };
    return callbacks;
}

std::function<void()> RunEvents::endedCallback() {
    return [this] { gather({Report::kEnded, 0, {}}); };
}

void RunEvents::gather(Report report) {
    // The run's end and its pause are not kept waiting for the next frame: the window acts on them.
    const bool urgent = report.kind == Report::kEnded || report.kind == Report::kStalled;
    bool ask = false;
    {
        std::lock_guard lock(mutex_);
        gathered_.push_back(std::move(report));
        ask = !deliveryAsked_ || urgent;
        deliveryAsked_ = true;
    }
    if (ask) QMetaObject::invokeMethod(this, &RunEvents::deliver, Qt::QueuedConnection);
}

void RunEvents::deliver() {
    std::vector<Report> reports;
    {
        std::lock_guard lock(mutex_);
        reports.swap(gathered_);
        // Nothing came during the last frame: the next report asks again.
        if (reports.empty()) {
            deliveryAsked_ = false;
            return;
        }
    }
    nextDelivery_.start();
    for (const Report& report : reports) {
        switch (report.kind) {
            case Report::kStarted:
                emit rowStarted(report.value);
                break;
            case Report::kChanged:
                emit rowChanged(report.value);
                break;
            case Report::kSettled:
                emit rowSettled(report.value);
                break;
            case Report::kProgress:
                emit progress(report.value);
                break;
            case Report::kStalled:
                emit stalled(report.reason);
                break;
            case Report::kEnded:
                emit ended();
                break;
        }
    }
}

}  // namespace lorvane

#include "ui/run_events.h"

#include "core/download/download_texts.h"
#include "ui/qt_text.h"

namespace lorvane {

DownloadCallbacks RunEvents::Callbacks() {
    DownloadCallbacks callbacks;
    callbacks.rowStarted = [this](int row) { emit rowStarted(row); };
    callbacks.rowChanged = [this](int row) { emit rowChanged(row); };
    callbacks.rowSettled = [this](int row) { emit rowSettled(row); };
    callbacks.progress = [this](int downloaded) { emit progress(downloaded); };
    callbacks.stalled = [this](const RowFailure& failure) {
        emit stalled(FromGbk(FailureText(failure)));
    };
    return callbacks;
}

std::function<void()> RunEvents::EndedCallback() {
    return [this] { emit ended(); };
}

}  // namespace lorvane

#include "ui/run_events.h"

namespace lorvane {

DownloadCallbacks RunEvents::Callbacks() {
    DownloadCallbacks callbacks;
    callbacks.rowStarted = [this](int row) { emit rowStarted(row); };
    callbacks.rowChanged = [this](int row) { emit rowChanged(row); };
    callbacks.rowSettled = [this](int row) { emit rowSettled(row); };
    callbacks.progress = [this](int downloaded) { emit progress(downloaded); };
    return callbacks;
}

std::function<void()> RunEvents::EndedCallback() {
    return [this] { emit ended(); };
}

}  // namespace lorvane

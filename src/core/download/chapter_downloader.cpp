#include "core/download/chapter_downloader.h"

#include <algorithm>
#include <mutex>

#include "core/download/book_files.h"
#include "core/download/chapter_text.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "core/web/body_decoding.h"
#include "core/web/page_fetch.h"

namespace lorvane {
namespace {

constexpr int kAttempts = 3;

// The seconds a "Retry-After" header asks for; 0 when there is none or it holds a date.
long long RetryAfterSeconds(std::string_view headers) {
    const std::string lower = AsciiLower(headers);
    static constexpr std::string_view kName = "\r\nretry-after:";
    const size_t at = lower.find(kName);
    if (at == std::string::npos) return 0;
    size_t i = at + kName.size();
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
    long long seconds = 0;
    size_t digits = 0;
    for (; i < lower.size() && lower[i] >= '0' && lower[i] <= '9'; ++i, ++digits) {
        seconds = std::min(seconds * 10 + (lower[i] - '0'), 1LL << 31);
    }
    const bool ended = i == lower.size() || lower[i] == '\r' || lower[i] == ' ';
    return digits > 0 && ended ? seconds : 0;
}

}  // namespace

ChapterDownloader::ChapterDownloader(ChapterTable& table, DownloadSettings settings,
                                     DownloadCallbacks callbacks)
    : table_(table),
      settings_(std::move(settings)),
      callbacks_(std::move(callbacks)),
      bookFolder_(BookFolderPath(settings_.bookTitle)) {}

void ChapterDownloader::BeginRow(int rowIndex) {
    std::lock_guard section(progressLock_);
    if (callbacks_.rowStarted) callbacks_.rowStarted(rowIndex);
}

void ChapterDownloader::DownloadChapter(int rowIndex) {
    BeginRow(rowIndex);
    const ChapterRow row = table_.Row(rowIndex);
    const std::string address = settings_.addressPrefix + row.address;

    std::string page;
    std::chrono::milliseconds wait{0};
    for (int attempt = 1; attempt <= kAttempts && page.empty() && !Stopped(); ++attempt) {
        ShowStatus(rowIndex, attempt == 1 ? RowStatus::kDownloading : RowStatus::kRetrying,
                   attempt);
        if (wait.count() > 0) Wait(wait);
        if (Stopped()) break;
        page = FetchAttempt(address, wait);
    }
    if (page.empty()) {
        // A stop is no failure of the row's: it stays to be downloaded by the next run.
        if (Stopped()) {
            ShowStatus(rowIndex, RowStatus::kWaiting);
            if (callbacks_.rowSettled) callbacks_.rowSettled(rowIndex);
        } else {
            RecordFailure(rowIndex);
        }
        return;
    }
    const std::string body = TextBetween(page, settings_.leftMarker, settings_.rightMarker);
    SaveChapter(rowIndex, ChapterFileText(row.title, body));
}

std::string ChapterDownloader::FetchAttempt(const std::string& address,
                                            std::chrono::milliseconds& waitBeforeNext) const {
    std::string headers;
    FetchOptions options;
    options.responseHeaders = &headers;
    options.stop = &stopped_;  // a stop ends the transfer within a second
    const std::string body = PageFetch(address, options);
    waitBeforeNext = std::chrono::milliseconds{0};
    const int status = StatusOfHeaders(headers);
    if (status >= 400) {
        // An error or throttling page is no chapter: the attempt failed.
        if (status == 429 || status == 503) {
            waitBeforeNext = std::min<std::chrono::milliseconds>(
                std::chrono::seconds(RetryAfterSeconds(headers)), settings_.retryAfterCap);
        }
        return {};
    }
    if (body.empty()) return {};
    return DecodePageText(body, headers);
}

void ChapterDownloader::Wait(std::chrono::milliseconds duration) {
    std::unique_lock lock(waitMutex_);
    waitEnded_.wait_for(lock, duration, [this] { return Stopped(); });
}

void ChapterDownloader::Stop() {
    {
        // Under the wait's lock, so that a wait about to begin sees it.
        std::lock_guard lock(waitMutex_);
        stopped_ = true;
    }
    waitEnded_.notify_all();
}

void ChapterDownloader::ShowStatus(int rowIndex, RowStatus status, int attempt) {
    table_.SetStatus(rowIndex, status, attempt);
    if (callbacks_.rowChanged) callbacks_.rowChanged(rowIndex);
}

bool ChapterDownloader::SaveChapter(int rowIndex, const std::string& text) {
    if (callbacks_.rowSettled) callbacks_.rowSettled(rowIndex);
    if (!WriteFileAtomically(ChapterFileInFolder(bookFolder_, rowIndex), text)) {
        ShowStatus(rowIndex, RowStatus::kSaveFailed);
        failedCount_.Increment();
        return false;
    }
    table_.SetChecked(rowIndex, false);
    ShowStatus(rowIndex, RowStatus::kDone);
    std::lock_guard section(progressLock_);
    ++downloadedCount_;
    if (callbacks_.progress) callbacks_.progress(downloadedCount_);
    return true;
}

void ChapterDownloader::RecordFailure(int rowIndex) {
    ShowStatus(rowIndex, RowStatus::kFailed);
    failedCount_.Increment();
}

int ChapterDownloader::DownloadedCount() const {
    std::lock_guard section(progressLock_);
    return downloadedCount_;
}

int ChapterDownloader::FailedCount() const {
    return failedCount_.Get();
}

}  // namespace lorvane

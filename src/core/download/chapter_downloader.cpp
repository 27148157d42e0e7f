#include "core/download/chapter_downloader.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <system_error>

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
      pacer_(settings_.perSiteLimit),
      // A prefix naming a site puts every row on it; without one each row names its own.
      prefixSite_(SitePacer::SiteKey(settings_.addressPrefix)) {}

// What one attempt at a page gave: the chapter body, or why there is none.
struct ChapterDownloader::Attempt {
    std::optional<std::string> body;
    RowFailure failure;
    SitePacer::Answer answer = SitePacer::Answer::kOther;
    std::chrono::milliseconds waitBeforeNext{0};  // how long the server asked to be left alone
};

void ChapterDownloader::BeginRow(int rowIndex) {
    std::lock_guard section(progressLock_);
    if (callbacks_.rowStarted) callbacks_.rowStarted(rowIndex);
}

void ChapterDownloader::DownloadChapter(int rowIndex) {
    BeginRow(rowIndex);
    ChapterRow row = table_.Row(rowIndex);  // its failure kept as this task writes it
    std::string address = AddressOf(row);
    const std::string ownSite = prefixSite_.empty() ? SitePacer::SiteKey(address) : std::string();
    const std::string& site = prefixSite_.empty() ? ownSite : prefixSite_;

    std::chrono::milliseconds wait{0};
    int counted = 0;
    int takenUpBefore = 0;  // the run's take-ups of failed rows when the latest attempt went out
    for (int made = 0; counted < kAttempts && made < kMostAttempts && !Stopped(); ++made) {
        ShowStatus(rowIndex, counted == 0 ? RowStatus::kDownloading : RowStatus::kRetrying,
                   counted + 1);
        if (wait.count() > 0) Wait(wait);
        const std::optional<SitePacer::Ticket> ticket =
            Stopped() ? std::nullopt : pacer_.Acquire(site);
        if (!ticket) break;
        takenUpBefore = takeUps_.load();
        Attempt attempt = TryPage(rowIndex, address);
        const bool onThePacer = pacer_.Release(*ticket, attempt.answer);
        if (attempt.body) {
            const SaveResult saved =
                Save(rowIndex, row, address, ChapterFileText(row.title, *attempt.body));
            if (saved != SaveResult::kNotOwnText) return;
            row.failure.reason = FailureReason::kDuplicate;
        } else {
            row.failure = attempt.failure;
            ShowFailure(rowIndex, std::move(attempt.failure));
        }
        if (!onThePacer) ++counted;
        wait = attempt.waitBeforeNext;
    }
    // A stop is no failure of the row's: it stays to be downloaded by the next run.
    if (Stopped()) {
        ShowStatus(rowIndex, RowStatus::kWaiting);
        if (callbacks_.rowSettled) callbacks_.rowSettled(rowIndex);
    } else {
        FailRow(rowIndex, RowStatus::kFailed, takenUpBefore);
    }
}

ChapterDownloader::Attempt ChapterDownloader::TryPage(int rowIndex, const std::string& address) {
    Attempt attempt;
    std::string headers;
    FetchFailure failure = FetchFailure::kNone;
    FetchOptions options;
    options.responseHeaders = &headers;
    options.failure = &failure;
    options.stop = &stopped_;  // a stop ends the transfer within a second
    const std::string body = PageFetch(address, options);
    if (failure != FetchFailure::kNone) {
        attempt.failure.reason = failure == FetchFailure::kTimeout ? FailureReason::kTimeout
                                                                   : FailureReason::kConnection;
        return attempt;
    }
    const int status = StatusOfHeaders(headers);
    if (status >= 400) {
        // An error or throttling page is no chapter.
        attempt.failure = {FailureReason::kHttpStatus, std::to_string(status)};
        if (status == 429 || status == 503) {
            attempt.answer = SitePacer::Answer::kRefused;
            attempt.waitBeforeNext = std::min<std::chrono::milliseconds>(
                std::chrono::seconds(RetryAfterSeconds(headers)), settings_.retryAfterCap);
        }
        return attempt;
    }
    if (body.empty()) {
        attempt.failure.reason = FailureReason::kEmptyPage;
        return attempt;
    }
    // From here on a failure is a page that is no chapter: what sites send when they throttle.
    attempt.answer = SitePacer::Answer::kRejected;
    std::optional<std::string> chapter =
        FindTextBetween(DecodePageText(body, headers), settings_.leftMarker, settings_.rightMarker);
    if (!chapter) {
        attempt.failure.reason = FailureReason::kNoMarkers;
        return attempt;
    }
    attempt.failure =
        CheckChapterBody(*chapter, settings_.blockPhrases, settings_.minimumCharacters);
    if (attempt.failure.reason == FailureReason::kNone) {
        attempt.failure = ClaimText(rowIndex, address, *chapter);
    }
    if (attempt.failure.reason != FailureReason::kNone) return attempt;
    attempt.answer = SitePacer::Answer::kSuccess;
    attempt.body = std::move(chapter);
    return attempt;
}

RowFailure ChapterDownloader::ClaimText(int rowIndex, const std::string& address,
                                        const std::string& body) {
    const SeenTexts::Claim claim = seenTexts_.ClaimText(body, address, rowIndex);
    if (!claim.duplicate) return {};
    if (claim.redoFirst) RedoRow(claim.firstRow, address);
    return {FailureReason::kDuplicate, AddressOf(table_.Row(claim.firstRow))};
}

void ChapterDownloader::RedoRow(int rowIndex, const std::string& otherAddress) {
    const RowFailure failure{FailureReason::kDuplicate, otherAddress};
    bool requeue = false;
    {
        std::lock_guard rowLock(RowLock(rowIndex));
        if (table_.Row(rowIndex).status != RowStatus::kDone) {
            // Its task has not saved it yet: it sees this when it comes to save, and tries again.
            std::lock_guard lock(redoMutex_);
            if (tainted_.insert_or_assign(rowIndex, otherAddress).second) ++taintedCount_;
            return;
        }
        std::error_code ignored;
        std::filesystem::remove(ChapterFileInFolder(settings_.book.folder, rowIndex), ignored);
        if (settings_.record) settings_.record->Forget(rowIndex + 1);
        {
            std::lock_guard section(progressLock_);
            --downloadedCount_;
        }
        table_.SetChecked(rowIndex, true);
        ShowFailure(rowIndex, failure);
        {
            std::lock_guard lock(redoMutex_);
            requeue = hooks_.requeue && redone_.insert(rowIndex).second;
        }
        if (requeue) ShowStatus(rowIndex, RowStatus::kWaiting);
    }
    if (requeue) {
        hooks_.requeue(rowIndex);
    } else {
        FailRow(rowIndex, RowStatus::kFailed, std::nullopt);
    }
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
    pacer_.Stop();
}

void ChapterDownloader::ShowStatus(int rowIndex, RowStatus status, int attempt) {
    table_.SetStatus(rowIndex, status, attempt);
    if (callbacks_.rowChanged) callbacks_.rowChanged(rowIndex);
}

void ChapterDownloader::ShowFailure(int rowIndex, RowFailure failure) {
    table_.SetFailure(rowIndex, std::move(failure));
    if (callbacks_.rowChanged) callbacks_.rowChanged(rowIndex);
}

bool ChapterDownloader::SaveChapter(int rowIndex, const std::string& text) {
    ChapterRow row = table_.Row(rowIndex);
    std::string address = AddressOf(row);
    return Save(rowIndex, row, address, text) == SaveResult::kSaved;
}

ChapterDownloader::SaveResult ChapterDownloader::Save(int rowIndex, ChapterRow& row,
                                                      std::string& address,
                                                      const std::string& text) {
    const std::filesystem::path file = ChapterFileInFolder(settings_.book.folder, rowIndex);
    bool saved = false;
    {
        std::lock_guard rowLock(RowLock(rowIndex));
        if (taintedCount_.load() > 0) {
            std::lock_guard lock(redoMutex_);
            const auto tainted = tainted_.find(rowIndex);
            if (tainted != tainted_.end()) {
                ShowFailure(rowIndex, {FailureReason::kDuplicate, tainted->second});
                tainted_.erase(tainted);
                --taintedCount_;
                return SaveResult::kNotOwnText;
            }
        }
        if (callbacks_.rowSettled) callbacks_.rowSettled(rowIndex);
        if (settings_.record) settings_.record->BeforeWrite(rowIndex + 1, address);
        saved = WriteFileAtomically(file, text);
        if (!saved) {
            ShowFailure(rowIndex, {FailureReason::kCannotWrite, Utf8ToGbk(file.string())});
        } else {
            if (settings_.record)
                settings_.record->Saved(rowIndex + 1,
                                        {std::move(address), std::move(row.title), text.size()});
            table_.SetChecked(rowIndex, false);
            if (row.failure.reason != FailureReason::kNone) ShowFailure(rowIndex, {});
            ShowStatus(rowIndex, RowStatus::kDone);
        }
    }
    if (!saved) {
        FailRow(rowIndex, RowStatus::kSaveFailed, std::nullopt);
        return SaveResult::kCannotWrite;
    }
    // Most rows are saved with no failure before them: nothing to clear, no lock to take.
    if (streakLength_.load() > 0) {
        std::lock_guard lock(failuresMutex_);
        streakLength_ = 0;
    }
    std::lock_guard section(progressLock_);
    ++downloadedCount_;
    if (callbacks_.progress) callbacks_.progress(downloadedCount_);
    return SaveResult::kSaved;
}

void ChapterDownloader::RecordFailure(int rowIndex) {
    FailRow(rowIndex, RowStatus::kFailed, std::nullopt);
}

void ChapterDownloader::FailRow(int rowIndex, RowStatus status, std::optional<int> takenUpBefore) {
    bool requeue = false;
    bool stalled = false;
    {
        // Under the lock that TakeFailedRows takes, so that a row fails either before a take-up,
        // and is taken up, or after it, and is taken up if its attempts went out before.
        std::lock_guard lock(failuresMutex_);
        requeue = takenUpBefore && *takenUpBefore != takeUps_.load() && hooks_.requeue;
        if (!requeue) {
            ShowStatus(rowIndex, status);
            failedCount_.Increment();
            failedRows_.push_back(rowIndex);
            stalled = ++streakLength_ == settings_.failuresBeforePause;
        }
    }
    if (requeue) {
        ShowStatus(rowIndex, RowStatus::kWaiting);
        hooks_.requeue(rowIndex);
    }
    if (stalled && hooks_.stalled) hooks_.stalled(table_.Row(rowIndex).failure);
}

std::vector<int> ChapterDownloader::TakeFailedRows() {
    std::vector<int> failed;
    {
        std::lock_guard lock(failuresMutex_);
        failed.swap(failedRows_);
        streakLength_ = 0;
        ++takeUps_;
    }
    std::vector<int> taken;
    for (int rowIndex : failed) {
        const RowStatus status = table_.Row(rowIndex).status;
        if (status != RowStatus::kFailed && status != RowStatus::kSaveFailed) continue;
        failedCount_.Decrement();
        ShowStatus(rowIndex, RowStatus::kWaiting);
        taken.push_back(rowIndex);
    }
    return taken;
}

int ChapterDownloader::DownloadedCount() const {
    std::lock_guard section(progressLock_);
    return downloadedCount_;
}

int ChapterDownloader::FailedCount() const {
    return failedCount_.Get();
}

}  // namespace lorvane

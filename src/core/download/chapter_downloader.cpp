#include "core/download/chapter_downloader.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/download/chapter_text.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "core/web/body_decoding.h"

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

std::unique_ptr<ChapterDownloader::RowJob> ChapterDownloader::BeginJob(int rowIndex) {
    BeginRow(rowIndex);
    auto job = std::make_unique<RowJob>();
    job->rowIndex = rowIndex;
    job->row = table_.Row(rowIndex);
    job->address = AddressOf(job->row);
    job->site = prefixSite_.empty() ? SitePacer::SiteKey(job->address) : prefixSite_;
    return job;
}

bool ChapterDownloader::NextAttempt(RowJob& job) {
    if (job.counted >= kAttempts || job.made >= kMostAttempts || Stopped()) {
        EndJob(job);
        return false;
    }
    ShowStatus(job.rowIndex, job.counted == 0 ? RowStatus::kDownloading : RowStatus::kRetrying,
               job.counted + 1);
    return true;
}

ChapterDownloader::AttemptStart ChapterDownloader::StartAttempt(RowJob& job, CURL* handle) {
    if (Stopped()) {
        EndJob(job);
        return AttemptStart::kEnded;
    }
    job.ticket = pacer_.TryAcquire(job.site, job.place);
    if (!job.ticket) return AttemptStart::kHeld;
    job.takenUpBefore = takeUps_.load();
    job.options.responseHeaders = &job.headers;
    job.options.failure = &job.failure;
    job.options.stop = &stopped_;  // a stop ends the transfer within a second
    job.request = std::make_unique<PageRequest>(handle, job.address, job.options);
    return AttemptStart::kStarted;
}

bool ChapterDownloader::FinishAttempt(RowJob& job, CURLcode result) {
    const std::string page = job.request->Finish(result);
    job.request.reset();
    if (result != CURLE_OK && Stopped()) {
        // Ended by the stop: no answer of the site's, and no failure of the row's.
        pacer_.Release(*job.ticket, SitePacer::Answer::kOther);
        job.ticket.reset();
        return false;
    }
    Attempt attempt = JudgePage(job, page);
    const bool onThePacer = pacer_.Release(*job.ticket, attempt.answer);
    job.ticket.reset();
    const int rowIndex = job.rowIndex;
    if (attempt.body) {
        const SaveResult saved =
            Save(rowIndex, job.row, job.address, ChapterFileText(job.row.title, *attempt.body));
        if (saved != SaveResult::kNotOwnText) return true;
        job.row.failure.reason = FailureReason::kDuplicate;
    } else {
        job.row.failure = attempt.failure;
        ShowFailure(rowIndex, std::move(attempt.failure));
    }
    if (!onThePacer) ++job.counted;
    ++job.made;
    job.notBefore = std::chrono::steady_clock::now() + attempt.waitBeforeNext;
    return false;
}

void ChapterDownloader::EndJob(RowJob& job) {
    pacer_.Unhold(job.place);
    // A stop is no failure of the row's: it stays to be downloaded by the next run.
    if (Stopped()) {
        if (job.row.failure.reason != FailureReason::kNone) ShowFailure(job.rowIndex, {});
        ShowStatus(job.rowIndex, RowStatus::kWaiting);
        if (callbacks_.rowSettled) callbacks_.rowSettled(job.rowIndex);
    } else {
        // A site that gives many addresses one page is not refusing us.
        const bool bySite = job.row.failure.reason != FailureReason::kDuplicate;
        FailRow(job.rowIndex, RowStatus::kFailed, job.takenUpBefore, bySite);
    }
}

ChapterDownloader::Attempt ChapterDownloader::JudgePage(const RowJob& job,
                                                        const std::string& body) {
    Attempt attempt;
    const std::string& headers = job.headers;
    if (job.failure != FetchFailure::kNone) {
        attempt.failure.reason = job.failure == FetchFailure::kTimeout ? FailureReason::kTimeout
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
    if (attempt.failure.reason != FailureReason::kNone) return attempt;
    attempt.failure = ClaimText(job.rowIndex, job.address, *chapter);
    if (attempt.failure.reason != FailureReason::kNone) {
        attempt.answer = SitePacer::Answer::kOther;  // a real page, only not this address's
        return attempt;
    }
    attempt.answer = SitePacer::Answer::kSuccess;
    attempt.body = std::move(chapter);
    return attempt;
}

RowFailure ChapterDownloader::ClaimText(int rowIndex, const std::string& address,
                                        const std::string& body) {
    const SeenTexts::Claim claim = seenTexts_.ClaimText(body, address, rowIndex);
    if (!claim.duplicate) return {};
    for (int row : claim.redo) {
        if (row >= 0 && row != rowIndex) RedoRow(row, address);
    }
    return {FailureReason::kDuplicate, AddressOf(table_.Row(claim.otherRow))};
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
        FailRow(rowIndex, RowStatus::kFailed, std::nullopt, false);
    }
}

void ChapterDownloader::Stop() {
    stopped_ = true;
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
    RowFailure writeFailure;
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
            writeFailure = {FailureReason::kCannotWrite, Utf8ToGbk(file.string()), errno};
            ShowFailure(rowIndex, writeFailure);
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
        FailRow(rowIndex, RowStatus::kSaveFailed, std::nullopt, false);
        if (hooks_.cannotWrite) hooks_.cannotWrite(writeFailure);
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
    const bool bySite = table_.Row(rowIndex).failure.reason != FailureReason::kDuplicate;
    FailRow(rowIndex, RowStatus::kFailed, std::nullopt, bySite);
}

void ChapterDownloader::FailRow(int rowIndex, RowStatus status, std::optional<int> takenUpBefore,
                                bool bySite) {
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
            stalled = bySite && ++streakLength_ == settings_.failuresBeforePause;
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

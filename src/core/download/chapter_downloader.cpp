#include "core/download/chapter_downloader.h"

#include <algorithm>
#include <optional>

#include "core/download/chapter_text.h"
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
    : settings_(std::move(settings)),
      rows_(table, std::move(callbacks)),
      failures_(rows_, actions_, settings_.failuresBeforePause),
      store_(rows_, failures_, actions_, settings_),
      pacer_(settings_.perSiteLimit, settings_.pacerClock),
      // A prefix naming a site puts every row on it; without one each row names its own.
      prefixSite_(SitePacer::SiteKey(settings_.addressPrefix)) {}

// What one attempt at a page gave: the chapter body, or why there is none.
struct ChapterDownloader::Attempt {
    std::optional<std::string> body;
    RowFailure failure;
    SitePacer::Answer answer = SitePacer::Answer::kOther;
    std::chrono::milliseconds waitBeforeNext{0};  // how long the server asked to be left alone
};

std::unique_ptr<ChapterDownloader::RowJob> ChapterDownloader::BeginJob(int rowIndex) {
    rows_.Began(rowIndex);
    auto job = std::make_unique<RowJob>();
    job->rowIndex = rowIndex;
    job->row = rows_.Table().Row(rowIndex);
    job->address = store_.AddressOf(job->row);
    job->site = prefixSite_.empty() ? SitePacer::SiteKey(job->address) : prefixSite_;
    return job;
}

bool ChapterDownloader::NextAttempt(RowJob& job) {
    if (job.counted >= kAttempts || job.made >= kMostAttempts || Stopped()) {
        EndJob(job);
        return false;
    }
    rows_.Status(job.rowIndex, job.counted == 0 ? RowStatus::kDownloading : RowStatus::kRetrying,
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
    job.takenUpBefore = failures_.TakeUps();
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
        const ChapterStore::SaveResult saved = store_.Save(
            rowIndex, job.row, job.address, ChapterFileText(job.row.title, *attempt.body));
        if (saved != ChapterStore::SaveResult::kNotOwnText) return true;
        job.row.failure.reason = FailureReason::kDuplicate;
    } else {
        job.row.failure = attempt.failure;
        rows_.Failure(rowIndex, std::move(attempt.failure));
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
        if (job.row.failure.reason != FailureReason::kNone) rows_.Failure(job.rowIndex, {});
        rows_.Status(job.rowIndex, RowStatus::kWaiting);
        rows_.Settled(job.rowIndex);
    } else {
        // A site that gives many addresses one page is not refusing us.
        const bool bySite = job.row.failure.reason != FailureReason::kDuplicate;
        failures_.Fail(job.rowIndex, RowStatus::kFailed, job.takenUpBefore, bySite);
    }
}

ChapterDownloader::Attempt ChapterDownloader::JudgePage(const RowJob& job,
                                                        const std::string& body) {
    Attempt attempt;
    const std::string& headers = job.headers;
    if (job.failure != FetchFailure::kNone) {
        attempt.failure.reason = FailureReasonOf(job.failure);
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
    ChapterCut cut =
        CutChapter(DecodePageText(body, headers), settings_.leftMarker, settings_.rightMarker,
                   settings_.blockPhrases, settings_.minimumCharacters);
    if (!cut.body) {
        attempt.failure = std::move(cut.failure);
        return attempt;
    }
    attempt.failure = store_.ClaimText(job.rowIndex, job.address, *cut.body);
    if (attempt.failure.reason != FailureReason::kNone) {
        attempt.answer = SitePacer::Answer::kOther;  // a real page, only not this address's
        return attempt;
    }
    attempt.answer = SitePacer::Answer::kSuccess;
    attempt.body = std::move(cut.body);
    return attempt;
}

void ChapterDownloader::Stop() {
    stopped_ = true;
    pacer_.Stop();
}

}  // namespace lorvane

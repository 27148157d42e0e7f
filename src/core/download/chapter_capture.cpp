#include "core/download/chapter_capture.h"

#include "core/download/chapter_text.h"
#include "core/text/gbk_text.h"

namespace lorvane {

size_t CapturedTextMeasure(std::string_view body) {
    return RemoveBlanks(body).size();
}

RowCapture::RowCapture(ChapterDownloader& downloader, int rowIndex)
    : downloader_(downloader),
      rowIndex_(rowIndex),
      row_(downloader.Rows().Table().Row(rowIndex)),
      address_(downloader.Store().AddressOf(row_)) {
    downloader_.Rows().Began(rowIndex_);
    downloader_.Rows().Status(rowIndex_, RowStatus::kDownloading, attempt_);
}

RowCapture::Offer RowCapture::Take(std::string_view pageText) {
    const DownloadSettings& settings = downloader_.Settings();
    const std::string body = TextBetween(pageText, settings.leftMarker, settings.rightMarker);
    if (CapturedTextMeasure(body) < kShortestCapturedBody) return Offer::kTooShort;
    // A throttle or check page, or another chapter's text, is no chapter either; the page may
    // still turn into this one's (a check page that lets the browser through).
    RowFailure failure = CheckChapterBody(body, settings.blockPhrases, settings.minimumCharacters);
    if (failure.reason == FailureReason::kNone) {
        failure = downloader_.Store().ClaimText(rowIndex_, address_, body);
    }
    if (failure.reason != FailureReason::kNone) {
        downloader_.Rows().Failure(rowIndex_, std::move(failure));
        return Offer::kTooShort;
    }
    return downloader_.Store().Save(rowIndex_, ChapterFileText(row_.title, body)) ==
                   ChapterStore::SaveResult::kSaved
               ? Offer::kSaved
               : Offer::kSaveFailed;
}

bool RowCapture::NextAttempt() {
    if (attempt_ >= kCaptureAttempts) {
        // A site that gives many addresses one page is not refusing us.
        const RowFailure failure = downloader_.Rows().Table().Row(rowIndex_).failure;
        downloader_.Failures().Fail(rowIndex_, RowStatus::kFailed, std::nullopt,
                                    failure.reason != FailureReason::kDuplicate);
        return false;
    }
    ++attempt_;
    downloader_.Rows().Status(rowIndex_, RowStatus::kRetrying, attempt_);
    return true;
}

}  // namespace lorvane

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
      row_(downloader.Table().Row(rowIndex)),
      address_(downloader.Settings().addressPrefix + row_.address) {
    downloader_.BeginRow(rowIndex_);
    downloader_.ShowStatus(rowIndex_, RowStatus::kDownloading, attempt_);
}

RowCapture::Offer RowCapture::Take(std::string_view pageText) {
    const DownloadSettings& settings = downloader_.Settings();
    const std::string body = TextBetween(pageText, settings.leftMarker, settings.rightMarker);
    if (CapturedTextMeasure(body) < kShortestCapturedBody) return Offer::kTooShort;
    return downloader_.SaveChapter(rowIndex_, ChapterFileText(row_.title, body))
               ? Offer::kSaved
               : Offer::kSaveFailed;
}

bool RowCapture::NextAttempt() {
    if (attempt_ >= kCaptureAttempts) {
        downloader_.RecordFailure(rowIndex_);
        return false;
    }
    ++attempt_;
    downloader_.ShowStatus(rowIndex_, RowStatus::kRetrying, attempt_);
    return true;
}

}  // namespace lorvane

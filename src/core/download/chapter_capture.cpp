#include "core/download/chapter_capture.h"

#include "core/download/chapter_text.h"
#include "core/download/download_texts.h"
#include "core/text/gbk_text.h"

namespace lorvane {

size_t CapturedTextMeasure(std::string_view body) {
    return RemoveBlanks(body).size();
}

CaptureOutcome CaptureChapter(ChapterDownloader& downloader, int rowIndex,
                              const PageReader& readPage) {
    downloader.BeginRow(rowIndex);
    ChapterTable& table = downloader.Table();
    const DownloadSettings& settings = downloader.Settings();
    const ChapterRow row = table.Row(rowIndex);
    const std::string address = settings.addressPrefix + row.address;

    for (int attempt = 1; attempt <= kCaptureAttempts; ++attempt) {
        table.SetStatus(rowIndex, attempt == 1 ? StatusDownloading() : StatusRetrying(attempt));
        const std::optional<std::string> page = readPage(address);
        if (!page) return CaptureOutcome::kAbandoned;
        const std::string body = TextBetween(*page, settings.leftMarker, settings.rightMarker);
        if (CapturedTextMeasure(body) >= kShortestCapturedBody) {
            return downloader.SaveChapter(rowIndex, ChapterFileText(row.title, body))
                       ? CaptureOutcome::kSaved
                       : CaptureOutcome::kFailed;
        }
    }
    downloader.RecordFailure(rowIndex);
    return CaptureOutcome::kFailed;
}

}  // namespace lorvane

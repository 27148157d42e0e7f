// The texts a download run shows: row statuses and status-line texts, all GBK. The window and the
// command line take them from here so that both say the same thing.
#pragma once

#include <string>

namespace lorvane {

// Row statuses.
const std::string& StatusDownloading();   // "正在下载": the first attempt
std::string StatusRetrying(int attempt);  // "重试下载2", "重试下载3"
const std::string& StatusDone();          // "下载完毕": the chapter file is written
const std::string& StatusFailed();        // "失败3次": every attempt failed
const std::string& StatusSaveFailed();    // "保存失败": the chapter file could not be written

// Status-line texts of a run.
const std::string& RunStartedText();  // "正在下载小说章节内容，请等候..."
std::string ProgressText(int downloadedCount);  // "N个章节内容已下载，请等候章节内容下载完毕..."
std::string FailureSummaryText(int failedCount);  // "有N个章节的内容下载失败，..."
const std::string& MergingText();      // "章节内容已下载完毕，正在合并小说中..."
const std::string& BookMergedText();   // "整本小说下载完毕"
const std::string& MergeFailedText();  // "合并失败,请手动重新合并!"
const std::string& ChaptersDownloadedNotice();  // "章节内容已下载完毕"

}  // namespace lorvane

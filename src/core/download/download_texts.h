// The texts a download run shows: row statuses and status-line texts, all GBK. The window and the
// command line take them from here so that both say the same thing.
#pragma once

#include <string>

#include "core/book/folder_fault.h"
#include "core/chapters/chapter_table.h"

namespace lorvane {

// The words of a row's status: "等待下载", "正在下载", "重试下载2" (the attempt appended),
// "下载完毕", "失败3次", "保存失败", "已下载".
std::string StatusText(RowStatus status, int attempt = 0);

// Why a row's latest attempt failed, for the window ("网站回答错误404") and, in English, for the
// command line ("HTTP status 404"); empty for FailureReason::kNone. Details from a page stay GBK.
std::string FailureText(const RowFailure& failure);
std::string FailureTextEnglish(const RowFailure& failure);
// The same for a fetch that gave no answer ("网站拒绝了连接", "connection refused").
std::string FetchFailureText(FetchFailure failure);
std::string FetchFailureTextEnglish(FetchFailure failure);

// Status-line texts of a run.
const std::string& RunStartedText();  // "正在下载小说章节内容，请等候..."
std::string ProgressText(int downloadedCount);  // "N个章节内容已下载，请等候章节内容下载完毕..."
std::string FailureSummaryText(int failedCount);  // "有N个章节的内容下载失败，..."
const std::string& MergingText();      // "章节内容已下载完毕，正在合并小说中..."
const std::string& BookMergedText();   // "整本小说下载完毕"
const std::string& MergeFailedText();  // "合并失败,请手动重新合并!"
// The text book is written, its EPUB could not be: "整本小说已合并,但EPUB生成失败,请手动重新合并!"
const std::string& EpubFailedText();
const std::string& ChaptersDownloadedNotice();  // "章节内容已下载完毕"
// The end-of-run notice when chapters failed: how many, and that their rows can be run again.
std::string FailureNotice(int failedCount);
// The status line after a stop: how many chapters the run saved.
std::string StoppedText(int downloadedCount);
// The notice when a chapter file could not be written and the run stopped: where, why (disk
// full, read-only...), and that what was saved stays.
std::string CannotWriteNotice(const RowFailure& failure);
// The merge report of a book written with rows left out: how many had no chapter to merge.
std::string MergedWithGapsText(int unsavedCount);

// What is wrong with a book folder that could not be put in order for a chapter list, for the
// window ("改名记录“书名/章节改名记录.txt”无法读取（…）") and, in English, for the command line
// ("its rename journal '书名/章节改名记录.txt' cannot be read (…)"). File names are UTF-8, as on
// disk.
std::string FolderFaultText(const FolderFault& fault);
std::string FolderFaultTextEnglish(const FolderFault& fault);
// The window's status line for such a folder: which folder, what is wrong, what to do.
std::string FolderNotReadyText(const std::filesystem::path& folder, const FolderFault& fault);

}  // namespace lorvane

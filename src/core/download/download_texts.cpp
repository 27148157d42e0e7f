#include "core/download/download_texts.h"

#include "core/text/gbk_text.h"

namespace lorvane {

const std::string& StatusDownloading() {
    static const std::string text = Gbk("正在下载");
    return text;
}

std::string StatusRetrying(int attempt) {
    static const std::string text = Gbk("重试下载");
    return text + std::to_string(attempt);
}

const std::string& StatusDone() {
    static const std::string text = Gbk("下载完毕");
    return text;
}

const std::string& StatusFailed() {
    static const std::string text = Gbk("失败3次");
    return text;
}

const std::string& StatusSaveFailed() {
    static const std::string text = Gbk("保存失败");
    return text;
}

const std::string& RunStartedText() {
    static const std::string text = Gbk("正在下载小说章节内容，请等候...");
    return text;
}

std::string ProgressText(int downloadedCount) {
    static const std::string text = Gbk("个章节内容已下载，请等候章节内容下载完毕...");
    return std::to_string(downloadedCount) + text;
}

std::string FailureSummaryText(int failedCount) {
    static const std::string before = Gbk("有");
    static const std::string after =
        Gbk("个章节的内容下载失败，请点击继续下载，或直接手动合并小说");
    return before + std::to_string(failedCount) + after;
}

const std::string& MergingText() {
    static const std::string text = Gbk("章节内容已下载完毕，正在合并小说中...");
    return text;
}

const std::string& BookMergedText() {
    static const std::string text = Gbk("整本小说下载完毕");
    return text;
}

const std::string& MergeFailedText() {
    static const std::string text = Gbk("合并失败,请手动重新合并!");
    return text;
}

const std::string& ChaptersDownloadedNotice() {
    static const std::string text = Gbk("章节内容已下载完毕");
    return text;
}

}  // namespace lorvane

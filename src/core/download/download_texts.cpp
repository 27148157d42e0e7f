/*
 * Turns row statuses, failure reasons, system error numbers and folder faults into the texts a
 * reader sees. The window's texts are GBK, built through Gbk and Utf8ToGbk, and most of them have
 * plain English twins beside them. Failure and folder texts add the system's reason in parentheses
 * only when an error number was given, so an error of 0 adds nothing. Fixed texts are built once
 * into function-local statics and are returned by reference or joined with a count. The
 * fetch-failure texts map a FetchFailure to a FailureReason and reuse the row-failure texts.
 */
#include "core/download/download_texts.h"

#include <cerrno>
#include <cstring>

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// Why the system refused a write, in words a reader acts on.
std::string SystemErrorText(int error) {
    // Only the errors a file write commonly meets get a text of their own. Any other number falls
    // back to the C library's message, passed through Utf8ToGbk.
    switch (error) {
        case ENOSPC:
            return Gbk("磁盘已满");
        case EDQUOT:
            return Gbk("磁盘配额已用完");
        case EROFS:
            return Gbk("磁盘是只读的");
        case EACCES:
        // Two error numbers share one text here, and again for ENOENT and ENOTDIR below.
        case EPERM:
            return Gbk("没有写入这个文件夹的权限");
        case EFBIG:
            return Gbk("文件超过了允许的大小");
        case ENOENT:
        case ENOTDIR:
            return Gbk("书的文件夹不见了，或者被同名的文件占着");
        case EISDIR:
            return Gbk("被同名的文件夹占着");
        case EIO:
            return Gbk("磁盘读写出错");
        default:
            return Utf8ToGbk(std::strerror(error));
    }
}

std::string SystemErrorTextEnglish(int error) {
    // Always English, whatever the locale.
    const char* text = strerrordesc_np(error);
    return text != nullptr ? text : "error " + std::to_string(error);
}

// "（磁盘已满）" and " (No space left on device)" after a text, when the system gave a reason.
std::string SystemReason(int error) {
    // Error 0 means no reason was recorded, so the text is empty. A nonzero error gives the reason
    // wrapped in full-width parentheses, with no space before it.
    return error != 0 ? Gbk("（") + SystemErrorText(error) + Gbk("）") : std::string();
}
std::string SystemReasonEnglish(int error) {
    // The English form starts with a space, so it can follow a sentence directly: ENOSPC gives "
    // (No space left on device)".
    return error != 0 ? " (" + SystemErrorTextEnglish(error) + ")" : std::string();
}

// A file's name in a text of the window: GBK, in Chinese quotes.
std::string QuotedGbk(const std::filesystem::path& file) {
    // The path's native narrow string goes through Utf8ToGbk before it is quoted.
    return Gbk("“") + Utf8ToGbk(file.string()) + Gbk("”");
}

}  // namespace

std::string StatusText(RowStatus status, int attempt) {
    // Function-local statics are built once, on the first call, and that first build is
    // thread-safe. Each later call returns a copy.
    static const std::string waiting = Gbk("等待下载");
    static const std::string downloading = Gbk("正在下载");
    static const std::string retrying = Gbk("重试下载");
    static const std::string done = Gbk("下载完毕");
    static const std::string failed = Gbk("失败3次");
    static const std::string saveFailed = Gbk("保存失败");
    static const std::string saved = Gbk("已下载");
    switch (status) {
        case RowStatus::kWaiting:
            return waiting;
        case RowStatus::kDownloading:
            return downloading;
        case RowStatus::kRetrying:
            // Only kRetrying uses `attempt`, which is added as decimal digits: attempt 2 gives the
            // retrying text followed by "2". Every other status ignores it.
            return retrying + std::to_string(attempt);
        case RowStatus::kDone:
            return done;
        case RowStatus::kFailed:
            return failed;
        case RowStatus::kSaveFailed:
            return saveFailed;
        case RowStatus::kSaved:
            return saved;
    }
    // Reached only when `status` holds a value outside the listed enumerators; the result is an
    // empty string.
    return {};
}

std::string FailureText(const RowFailure& failure) {
    const std::string& detail = failure.detail;
    // Only kHttpStatus, kBlockPage, kDuplicate, kTooShort and kCannotWrite put `detail` into the
    // text; the other reasons ignore it. kNone gives an empty string.
    switch (failure.reason) {
        case FailureReason::kNone:
            return {};
        case FailureReason::kHttpStatus:
            return Gbk("网站回答错误") + detail;
        case FailureReason::kConnection:
            return Gbk("连接失败，网站没有回答");
        case FailureReason::kTimeout:
            return Gbk("连接超时");
        case FailureReason::kRefused:
            return Gbk("网站拒绝了连接");
        case FailureReason::kNameNotFound:
            return Gbk("找不到网站（网址里的域名查不到）");
        case FailureReason::kTooManyRedirects:
            return Gbk("网页重定向次数过多（可能是重定向循环）");
        case FailureReason::kEmptyPage:
            return Gbk("网页是空的");
        case FailureReason::kNoMarkers:
            return Gbk("网页上没有规则的章节内容标记，不是章节页面（或规则的标记已不对）");
        case FailureReason::kBlockPage:
            return Gbk("网站的限流或验证页面（含“") + detail + Gbk("”），不是章节");
        case FailureReason::kDuplicate:
            return Gbk("与另一个章节（") + detail + Gbk("）的内容完全相同，不是本章内容");
        case FailureReason::kTooShort:
            return Gbk("正文只有") + detail + Gbk("个字，少于设定的最少字数");
        case FailureReason::kCannotWrite:
            // kCannotWrite is the only reason that reads systemError, so a write failure with
            // error 0 ends right after the detail.
            return Gbk("章节文件无法写入：") + detail + SystemReason(failure.systemError);
    }
    return {};
}

std::string FailureTextEnglish(const RowFailure& failure) {
    const std::string& detail = failure.detail;
    switch (failure.reason) {
        case FailureReason::kNone:
            return {};
        case FailureReason::kHttpStatus:
            return "HTTP status " + detail;
        case FailureReason::kConnection:
            return "connection error";
        case FailureReason::kTimeout:
            return "time-out";
        case FailureReason::kRefused:
            return "connection refused";
        case FailureReason::kNameNotFound:
            return "host name not found";
        case FailureReason::kTooManyRedirects:
            return "too many redirects";
        case FailureReason::kEmptyPage:
            return "empty page";
        case FailureReason::kNoMarkers:
            return "not a chapter page: the rule's chapter markers are missing";
        case FailureReason::kBlockPage:
            return "throttle or check page (\"" + detail + "\")";
        case FailureReason::kDuplicate:
            return "same text as the chapter at " + detail;
        case FailureReason::kTooShort:
            return "text too short (" + detail + " characters)";
        case FailureReason::kCannotWrite:
            // The English text wraps the detail, a file name, in single quotes instead of the
            // Chinese quotes the GBK text omits here.
            return "cannot write '" + detail + "'" + SystemReasonEnglish(failure.systemError);
    }
    return {};
}

std::string FetchFailureText(FetchFailure failure) {
    // The failure is built with an empty detail and error 0. A reason that expects a detail then
    // shows an empty slot, and no system reason is added.
    return FailureText({FailureReasonOf(failure), {}, 0});
}

std::string FetchFailureTextEnglish(FetchFailure failure) {
    return FailureTextEnglish({FailureReasonOf(failure), {}, 0});
}

const std::string& RunStartedText() {
    static const std::string text = Gbk("正在下载小说章节内容，请等候...");
    return text;
}

std::string ProgressText(int downloadedCount) {
    static const std::string text = Gbk("个章节内容已下载，请等候章节内容下载完毕...");
    // The count comes before the fixed text: ProgressText(12) gives "12" followed by the fixed
    // text.
    return std::to_string(downloadedCount) + text;
}

std::string FailureSummaryText(int failedCount) {
    static const std::string before = Gbk("有");
    static const std::string after =
        Gbk("个章节的内容下载失败，请点击继续下载，或直接手动合并小说");
    // The count sits between two fixed pieces: 3 gives the opening text, then "3", then the
    // closing text.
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

const std::string& EpubFailedText() {
    static const std::string text = Gbk("整本小说已合并,但EPUB生成失败,请手动重新合并!");
    return text;
}

const std::string& ChaptersDownloadedNotice() {
    static const std::string text = Gbk("章节内容已下载完毕");
    return text;
}

std::string FailureNotice(int failedCount) {
    static const std::string before = Gbk("有");
    static const std::string after =
        Gbk("个章节的内容下载失败，它们仍然勾选着，可以点击“下载章节内容”再次下载");
    return before + std::to_string(failedCount) + after;
}

std::string StoppedText(int downloadedCount) {
    static const std::string before = Gbk("下载已停止，本次下载了");
    static const std::string after = Gbk("个章节，未下载的章节仍然勾选着");
    return before + std::to_string(downloadedCount) + after;
}

std::string CannotWriteNotice(const RowFailure& failure) {
    // The failure's own text comes first, then a second sentence after a "\r\n" line break.
    return FailureText(failure) +
           Gbk("。\r\n下载已停止，已下载的章节都保留着。腾出磁盘空间或修好文件夹后，"
               "再点击“下载章节内容”继续下载。");
}

std::string MergedWithGapsText(int unsavedCount) {
    static const std::string before = Gbk("小说已合并，但有");
    static const std::string after = Gbk("个章节还没有下载，未合并进去");
    return before + std::to_string(unsavedCount) + after;
}

std::string FolderFaultText(const FolderFault& fault) {
    // The quoted file and the reason are built before the switch, even for kinds that use neither.
    // kJournalDamaged and kJournalOutside use the file but not the reason.
    const std::string file = QuotedGbk(fault.file);
    const std::string reason = SystemReason(fault.systemError);
    switch (fault.kind) {
        case FolderFault::Kind::kNone:
            return {};
        case FolderFault::Kind::kJournalUnreadable:
            return Gbk("改名记录") + file + Gbk("无法读取") + reason;
        case FolderFault::Kind::kJournalDamaged:
            return Gbk("改名记录") + file + Gbk("已损坏，不是本程序写的");
        case FolderFault::Kind::kJournalOutside:
            return Gbk("改名记录里有书的文件夹以外的路径") + file + Gbk("，已拒绝执行");
        case FolderFault::Kind::kRenameFailed:
            return Gbk("章节文件") + file + Gbk("无法改名") + reason;
        case FolderFault::Kind::kIndexUnreadable:
            return Gbk("章节索引") + file + Gbk("无法读取") + reason;
        case FolderFault::Kind::kIndexUnwritable:
            return Gbk("章节索引") + file + Gbk("无法写入") + reason;
    }
    return {};
}

std::string FolderFaultTextEnglish(const FolderFault& fault) {
    // The English form quotes the path's narrow string as it is, with no conversion to GBK.
    const std::string file = "'" + fault.file.string() + "'";
    const std::string reason = SystemReasonEnglish(fault.systemError);
    switch (fault.kind) {
        case FolderFault::Kind::kNone:
            return {};
        case FolderFault::Kind::kJournalUnreadable:
            return "its rename journal " + file + " cannot be read" + reason;
        case FolderFault::Kind::kJournalDamaged:
            return "its rename journal " + file + " is damaged (not one this program writes)";
        case FolderFault::Kind::kJournalOutside:
            // The pieces of this text join without a break: "...outside the book folder; nothing
            // was renamed".
            return "its rename journal names " + file +
                   ", outside the book folder; nothing was "
                   "renamed";
        case FolderFault::Kind::kRenameFailed:
            return file + " could not be renamed" + reason;
        case FolderFault::Kind::kIndexUnreadable:
            return "its index " + file + " cannot be read" + reason;
        case FolderFault::Kind::kIndexUnwritable:
            return "its index " + file + " cannot be written" + reason;
    }
    return {};
}

std::string FolderNotReadyText(const std::filesystem::path& folder, const FolderFault& fault) {
    // For a kNone fault the middle part is empty, and the text goes straight from the folder's
    // sentence to the closing request.
    return Gbk("文件夹") + QuotedGbk(folder) + Gbk("无法按新目录整理：") + FolderFaultText(fault) +
           Gbk("。请检查文件夹后重新获取章节！");
}

}  // namespace lorvane

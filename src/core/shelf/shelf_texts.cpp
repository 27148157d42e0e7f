/*
 * Builds the shelf's status texts, each in a Chinese form and an English form, all as GBK bytes.
 * The public functions pick a text from a book's ShelfProblem, or from its report's state and
 * then, for a failed book, its ShelfFailure. Private helpers word list failures, update failures
 * and counts. UTF-8 strings such as file paths are converted to GBK before they are joined with
 * the texts.
 */
#include "core/shelf/shelf_texts.h"

#include "core/download/download_texts.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// "'章节索引.txt'" in GBK, as the English texts are.
std::string IndexName() {
    // BookIndexPath of an empty folder gives the bare index file name; it is UTF-8, as on disk, so
    // it is converted first.
    return "'" + Utf8ToGbk(BookIndexPath({}).string()) + "'";
}

// "1 chapter", "3 chapters".
std::string Count(int count, const std::string& noun) {
    // The plural only adds "s": Count(1, "chapter") is "1 chapter", Count(0, "chapter") is "0
    // chapters".
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string NoRuleText(const std::string& site) {
    // The site is joined as it stands, since ShelfBook keeps it in GBK already.
    return Gbk("没有这个网站（") + site + Gbk("）的下载规则，点“打开”可以自动生成");
}
std::string NoRuleTextEnglish(const ShelfBook& book) {
    // The site and the list address come from the index in GBK, so they are joined without
    // conversion.
    return "no rule for its site '" + book.site + "'; 'lorvane-cli --new-rule " +
           book.book.listAddress + "' can make one";
}

// The most a chapter-list page may hold, in MiB, as the texts say it.
std::string ListCapMiB() {
    // Shifting right by 20 divides by 1,048,576 and drops the remainder: 5,242,880 bytes gives
    // "5", and 3.5 MiB would show as "3".
    return std::to_string(kMaxListBytes >> 20);
}

std::string ListFailureText(const ShelfBookReport& report) {
    switch (report.listFailure) {
        case ListFailure::kErrorStatus:
            return Gbk("章节目录页打不开（网站回答") + std::to_string(report.listStatus) +
                   Gbk("）");
        case ListFailure::kNoTitle:
            return Gbk("章节目录页上找不到书名，请检查规则");
        case ListFailure::kNoChapters:
            return Gbk("章节目录页上没有找到章节，请检查规则");
        case ListFailure::kTooLarge:
            return Gbk("章节目录页超过") + ListCapMiB() + Gbk("MB，读不完整，没有更新");
        // kUnreachable and kNone fall through to the shared text built from listFetchFailure.
        case ListFailure::kUnreachable:
        case ListFailure::kNone:
            break;
    }
    // The text in the brackets is FetchFailureText's wording for why the page never answered.
    return Gbk("章节目录页打不开（") + FetchFailureText(report.listFetchFailure) + Gbk("）");
}

std::string ListFailureTextEnglish(const ShelfBookReport& report) {
    switch (report.listFailure) {
        case ListFailure::kErrorStatus:
            return "its chapter list answered with HTTP status " +
                   std::to_string(report.listStatus);
        case ListFailure::kNoTitle:
            return "no book on its chapter-list page: the rule's title pattern found nothing";
        case ListFailure::kNoChapters:
            return "the rule's chapter list pattern found no chapter on its chapter-list page";
        case ListFailure::kTooLarge:
            return "its chapter list is larger than " + ListCapMiB() +
                   " MiB: too long to be read whole, and a list cut short would leave chapters out";
        case ListFailure::kUnreachable:
        case ListFailure::kNone:
            break;
    }
    // Reached for kUnreachable and kNone, as in the Chinese form.
    return "its chapter list could not be fetched: " +
           FetchFailureTextEnglish(report.listFetchFailure);
}

// Why an update did not leave its book whole.
std::string UpdateFailureText(const BookRunReport& update) {
    // A kMerged report reaches here only when EndedWhole failed it, which means its EPUB failed.
    switch (update.status) {
        case BookRunStatus::kFolderNotReady:
            return FolderFaultText(update.folderFault);
        case BookRunStatus::kCannotWrite:
            return FailureText(update.writeFailure);
        case BookRunStatus::kMergeFailed:
            return MergeFailedText();
        case BookRunStatus::kMerged:
            return EpubFailedText();
        // Every other status falls through to the count of failed chapters, with a give-up note
        // when the run gave up.
        default:
            break;
    }
    const std::string failed =
        Gbk("有") + std::to_string(update.progress.failed) + Gbk("个章节下载失败");
    return update.gaveUp ? failed + Gbk("（网站一直拒绝，已放弃）") : failed;
}

std::string UpdateFailureTextEnglish(const BookRunReport& update) {
    switch (update.status) {
        case BookRunStatus::kFolderNotReady:
            // Its file names are UTF-8, as on disk; the texts here are GBK.
            return "its folder is not ready for the new list: " +
                   Utf8ToGbk(FolderFaultTextEnglish(update.folderFault));
        case BookRunStatus::kCannotWrite:
            return "stopped: " + FailureTextEnglish(update.writeFailure);
        case BookRunStatus::kMergeFailed:
            return "the book could not be written";
        case BookRunStatus::kMerged:
            return "the book is written, its EPUB could not be";
        default:
            break;
    }
    // For example, failed 2, downloaded 8 and posted 10 gives "2 chapters failed, 8 of 10 new
    // chapters saved".
    const int saved = update.progress.downloaded;
    const std::string failed = Count(update.progress.failed, "chapter") + " failed, " +
                               std::to_string(saved) + " of " +
                               Count(update.progress.posted, "new chapter") + " saved";
    return update.gaveUp ? failed + " (the site kept refusing; gave up)" : failed;
}

}  // namespace

std::string ShelfBookName(const ShelfBook& book) {
    // A book without a title is named by its folder's last part, converted from UTF-8.
    return book.book.title.empty() ? Utf8ToGbk(book.folder.filename().string()) : book.book.title;
}

std::string ShelfBookNameEnglish(const ShelfBook& book) {
    // An untitled book's folder name is quoted; a titled book gets " by " and the author only when
    // the author is known.
    if (book.book.title.empty()) return "'" + ShelfBookName(book) + "'";
    return book.book.author.empty() ? book.book.title : book.book.title + " by " + book.book.author;
}

std::string ShelfProblemText(const ShelfBook& book) {
    switch (book.problem) {
        // kNone gives an empty text; the return after the switch covers values outside the enum.
        case ShelfProblem::kNone:
            return {};
        case ShelfProblem::kUnreadableIndex:
            return Gbk("章节索引无法读取，这本书不会更新");
        case ShelfProblem::kNotAnIndex:
            return Gbk("章节索引已损坏（没有目录网址），这本书不会更新");
        case ShelfProblem::kStrangeLine:
            return Gbk("章节索引第") + std::to_string(book.strangeLine) +
                   Gbk("行无法识别（可能被手工改过），这本书不会更新");
        case ShelfProblem::kNoWebAddress:
            return Gbk("章节索引里的目录网址不是网址，这本书不会更新");
        case ShelfProblem::kNoRule:
            return NoRuleText(book.site);
    }
    return {};
}

std::string ShelfProblemTextEnglish(const ShelfBook& book) {
    switch (book.problem) {
        case ShelfProblem::kNone:
            return {};
        case ShelfProblem::kUnreadableIndex:
            return "its index " + IndexName() + " cannot be read; left alone";
        case ShelfProblem::kNotAnIndex:
            return "its index " + IndexName() + " is damaged (no chapter-list address); left alone";
        case ShelfProblem::kStrangeLine:
            return "line " + std::to_string(book.strangeLine) + " of its index " + IndexName() +
                   " is not the program's (edited by hand?); left alone";
        case ShelfProblem::kNoWebAddress:
            return "the chapter-list address in its index is not a web address; left alone";
        case ShelfProblem::kNoRule:
            return NoRuleTextEnglish(book);
    }
    return {};
}

std::string ShelfStateText(const ShelfBook& book, const ShelfBookReport& report) {
    const int fresh = report.comparison.newChapters;
    switch (report.state) {
        case ShelfBookState::kWaiting:
            // A waiting book shows nothing unless it has a problem, so books that are not checked
            // yet stay blank.
            return book.CanBeUpdated() ? std::string() : ShelfProblemText(book);
        case ShelfBookState::kChecking:
            return Gbk("检查中");
        case ShelfBookState::kChecked:
            return fresh > 0 ? Gbk("有") + std::to_string(fresh) + Gbk("章新章节")
                             : Gbk("已是最新");
        case ShelfBookState::kUpdating:
            return Gbk("正在更新");  // the window shows the update's progress beside it
        case ShelfBookState::kDone:
            // A count is shown only when an update ran and saved chapters. A book that was
            // current, or whose update only put its files in order, reads as up to date.
            return report.updated && report.update.progress.downloaded > 0
                       ? Gbk("已更新") + std::to_string(report.update.progress.downloaded) +
                             Gbk("章")
                       : Gbk("已是最新");
        case ShelfBookState::kStopped:
            return Gbk("已停止");
        case ShelfBookState::kFailed:
            break;
    }
    // Only kFailed reaches here, so the failure chooses the text.
    switch (report.failure) {
        case ShelfFailure::kProblem:
            return ShelfProblemText(book);
        case ShelfFailure::kNoRule:
            // kNoRule comes from RunShelf's own lookup, which can fail even when the listing found
            // a rule, if the rule file changed since.
            return NoRuleText(book.site);
        case ShelfFailure::kList:
            return ListFailureText(report);
        case ShelfFailure::kOtherBook:
            return Gbk("网站上的书名或作者变了，请在主窗口重新下载");
        case ShelfFailure::kOtherFolder:
            return Gbk("更新会放进文件夹“") + Utf8ToGbk(report.comparison.paths.folder.string()) +
                   Gbk("”（这个文件夹改过名，或是一份副本），这里不更新");
        case ShelfFailure::kUpdate:
            return UpdateFailureText(report.update);
        case ShelfFailure::kNone:
            break;
    }
    return {};
}

std::string ShelfStateTextEnglish(const ShelfBook& book, const ShelfBookReport& report) {
    const int fresh = report.comparison.newChapters;
    switch (report.state) {
        case ShelfBookState::kWaiting:
            // Unlike the Chinese form, a waiting book without a problem shows "not checked" here.
            return book.CanBeUpdated() ? "not checked" : ShelfProblemTextEnglish(book);
        case ShelfBookState::kChecking:
            return "being checked";
        case ShelfBookState::kChecked:
            return fresh > 0 ? Count(fresh, "new chapter") : "up to date";
        case ShelfBookState::kUpdating:
            // With no new chapters, the update was started for folder changes only, and the text
            // says so.
            return fresh > 0 ? Count(fresh, "new chapter") + " to download"
                             : "no new chapters; its files are put in order";
        case ShelfBookState::kDone:
            return report.updated && report.update.progress.downloaded > 0
                       ? Count(report.update.progress.downloaded, "new chapter") + " saved"
                       : "up to date";
        case ShelfBookState::kStopped:
            return "stopped";
        case ShelfBookState::kFailed:
            break;
    }
    switch (report.failure) {
        case ShelfFailure::kProblem:
            return ShelfProblemTextEnglish(book);
        case ShelfFailure::kNoRule:
            return NoRuleTextEnglish(book);
        case ShelfFailure::kList:
            return ListFailureTextEnglish(report);
        case ShelfFailure::kOtherBook:
            return "its chapter-list page names another title or author now; left alone (download "
                   "it again to keep it)";
        case ShelfFailure::kOtherFolder:
            return "an update would go to the folder '" +
                   Utf8ToGbk(report.comparison.paths.folder.string()) +
                   "' (this one was renamed, or is a copy); left alone";
        case ShelfFailure::kUpdate:
            return UpdateFailureTextEnglish(report.update);
        case ShelfFailure::kNone:
            break;
    }
    return {};
}

}  // namespace lorvane

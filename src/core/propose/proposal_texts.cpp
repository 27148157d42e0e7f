/*
 * Turns a ProposalProblem into a message. Reason and ReasonEnglish map each failure to a GBK
 * sentence for the window or an English one for the command line, and the public functions put a
 * fixed lead before it. A detail is passed on byte for byte, so an English message may carry GBK
 * bytes. ProposalProgressText names the step under way, and while chapters are fetched it also
 * gives which page and how many.
 */
#include "core/propose/proposal_texts.h"

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// Example: 503 gives " (503)". 0, the status of a fetch that got no answer, gives nothing.
std::string Status(int httpStatus) {
    return httpStatus != 0 ? " (" + std::to_string(httpStatus) + ")" : std::string();
}

// Only kChapterUnreachable and kTextNotChapter use the detail. Only kListErrorStatus and
// kChapterUnreachable use the status.
std::string Reason(const ProposalProblem& problem) {
    const std::string& detail = problem.detail;
    switch (problem.failure) {
        case ProposalFailure::kNone:
            return {};
        case ProposalFailure::kStopped:
            return Gbk("已停止");
        case ProposalFailure::kListUnreachable:
            return Gbk("章节列表页打不开，网站没有回答");
        case ProposalFailure::kListErrorStatus:
            // The status is appended bare here, without Status's parentheses.
            return Gbk("章节列表页打不开，网站回答错误") + std::to_string(problem.httpStatus);
        case ProposalFailure::kNoChapterLinks:
            return Gbk("章节列表页上没有找到章节链接");
        case ProposalFailure::kAddressesUnformable:
            return Gbk("章节链接的网址无法由章节列表网址拼成，规则下载不到这些章节");
        case ProposalFailure::kListUnbounded:
            return Gbk("章节列表的前后没有能把它与页面其余部分（最新章节、侧栏）分开的标记");
        case ProposalFailure::kListMismatch:
            return Gbk("生成的章节列表正则表达式找到的章节与页面上的章节链接不一致");
        case ProposalFailure::kNoTitle:
            return Gbk("页面上没有找到书名");
        case ProposalFailure::kNoAuthor:
            return Gbk("页面上没有找到作者");
        case ProposalFailure::kChapterUnreachable:
            // The address comes first, then " (503)" when the page answered with 503, or nothing
            // when it did not answer at all.
            return Gbk("章节页面打不开：") + detail + Status(problem.httpStatus);
        case ProposalFailure::kNoTextBlock:
            return Gbk("章节页面上没有找到正文");
        case ProposalFailure::kScriptWrittenText:
            return Gbk(
                "章节页面的源码里没有正文，正文是网页脚本写进去的。请勾选“通过浏览网页抓取"
                "页面文字”，以网页上显示的正文前后的文字作为章节内容的两个标记");
        case ProposalFailure::kMarkersNotUnique:
            return Gbk("没有找到在每个试过的章节页面上都正好围住正文的两个标记");
        case ProposalFailure::kTextNotChapter:
            return Gbk("从章节页面") + detail +
                   Gbk("取出的文字太短，或是网站的限流、验证页面，不是章节");
    }
    // Every named failure returns inside the switch, so only a value outside them reaches this
    // line.
    return {};
}

// English, but for page details and the window's own words, which stay GBK.
std::string ReasonEnglish(const ProposalProblem& problem) {
    const std::string& detail = problem.detail;
    switch (problem.failure) {
        case ProposalFailure::kNone:
            return {};
        case ProposalFailure::kStopped:
            return "stopped";
        case ProposalFailure::kListUnreachable:
            return "the chapter-list page could not be fetched";
        case ProposalFailure::kListErrorStatus:
            // Here the status stands alone, so a 0 would still print as "0". ProposeRule sets this
            // failure only for 400 and above.
            return "the chapter-list page answered with HTTP status " +
                   std::to_string(problem.httpStatus);
        case ProposalFailure::kNoChapterLinks:
            return "no chapter links found on the chapter-list page";
        case ProposalFailure::kAddressesUnformable:
            return "the chapter links' addresses cannot be formed from the chapter-list address";
        case ProposalFailure::kListUnbounded:
            return "nothing on the page tells the chapter list from the rest of the page (latest "
                   "chapters, sidebars)";
        case ProposalFailure::kListMismatch:
            return "the proposed chapter list pattern finds other rows than the page's chapter "
                   "links";
        case ProposalFailure::kNoTitle:
            return "no book title found on the page";
        case ProposalFailure::kNoAuthor:
            return "no author found on the page";
        case ProposalFailure::kChapterUnreachable:
            // The status goes between the address and the rest of the sentence, so a failure that
            // got no answer reads "the chapter page ... could not be fetched".
            return "the chapter page " + detail + Status(problem.httpStatus) +
                   " could not be fetched";
        case ProposalFailure::kNoTextBlock:
            return "no text block found on the chapter pages";
        case ProposalFailure::kScriptWrittenText:
            return "the chapter pages carry no text: a script writes it in. Make the rule in the "
                   "window with its browser path (\"" +
                   Gbk("通过浏览网页抓取页面文字") +
                   "\"), with text the page shows before and after the chapter as its markers";
        case ProposalFailure::kMarkersNotUnique:
            return "no markers found on every chapter page tried that enclose just the chapter's "
                   "text";
        case ProposalFailure::kTextNotChapter:
            return "the text cut from the chapter page " + detail +
                   " is too short, or a throttle or check page: no chapter";
    }
    return {};
}

}  // namespace

// The lead is put before the reason even for kNone, where Reason adds nothing.
std::string ProposalFailureText(const ProposalProblem& problem) {
    return Gbk("无法自动生成规则：") + Reason(problem);
}

std::string ProposalFailureTextEnglish(const ProposalProblem& problem) {
    // Like ProposalFailureText, this gives the bare lead for kNone.
    return "no rule could be made: " + ReasonEnglish(problem);
}

std::string ProposalProgressText(const ProposalProgress& progress) {
    switch (progress.step) {
        case ProposalStep::kFetchingList:
            return Gbk("正在读取章节列表页...");
        case ProposalStep::kFetchingChapters:
            // done counts the pages fetched so far, so the +1 names the one being fetched: done 0
            // with total 3 reads as page 1 of 3.
            return Gbk("正在读取章节页面（第") + std::to_string(progress.done + 1) + Gbk("个，共") +
                   std::to_string(progress.total) + Gbk("个）...");
        case ProposalStep::kTrying:
            return Gbk("正在试用生成的规则...");
    }
    // Reached only for a step outside the named ones.
    return {};
}

}  // namespace lorvane

/*
 * Turns a chapter-list address into a ChapterListResult in two stages: FetchPageText downloads and
 * decodes the page within size and stall limits, and ParseChapterList runs the title, author and
 * list patterns over the text with one PatternMatcher. FetchChapterList stops before parsing when
 * the server never answered, sent an error status or the page was cut. Row addresses come from
 * pairs of pattern groups, and ChapterAddressPrefix derives what goes before each address.
 */
#include "core/chapters/chapter_list_fetch.h"

#include "core/log/log.h"
#include "core/matcher/pattern_matcher.h"
#include "core/text/gbk_text.h"
#include "core/web/body_decoding.h"
#include "core/web/page_fetch.h"

namespace lorvane {
namespace {

bool HasScheme(std::string_view address) {
    std::string lower = AsciiLower(address.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// Rows from a chapter pattern whose groups come in pairs: address, then title.
std::vector<ChapterRow> RowsOfMatches(const PatternMatcher& matcher) {
    // An odd last group belongs to no pair and is ignored. Numbers run on across matches: with 2
    // matches of 2 pairs each, rows 1 and 2 come from the first match, 3 and 4 from the second.
    const int pairs = matcher.GroupCount() / 2;
    const int matches = matcher.MatchCount();
    std::vector<ChapterRow> rows;
    rows.reserve(static_cast<size_t>(matches) * pairs);
    for (int match = 1; match <= matches; ++match) {
        for (int pair = 1; pair <= pairs; ++pair) {
            ChapterRow row;
            row.number = std::to_string(rows.size() + 1);
            row.title = matcher.GroupText(match, 2 * pair);
            row.address = ChapterAddressOfLink(matcher.GroupText(match, 2 * pair - 1));
            row.checked = true;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace

ChapterListResult FetchChapterList(const ChapterListRequest& request) {
    const PageText page = FetchPageText(request.address, request.stop);
    // Status 0 means no answer at all; `failure` keeps its default kUnreachable and `fetchFailure`
    // says why.
    if (page.httpStatus == 0) {
        ChapterListResult result;
        result.fetchFailure = page.failure;
        return result;
    }
    // An error page names no book, whatever its title says ("404 Not Found"); a list cut short
    // would give a shorter book, and an update that finds nothing new.
    if (page.httpStatus >= 400 || page.cut) {
        ChapterListResult result;
        // A page that is both an error and cut is reported by its error status.
        result.failure =
            page.httpStatus >= 400 ? ListFailure::kErrorStatus : ListFailure::kTooLarge;
        result.httpStatus = page.httpStatus;
        return result;
    }
    ChapterListResult result = ParseChapterList(request, page.text);
    result.httpStatus = page.httpStatus;
    return result;
}

PageText FetchPageText(std::string_view address, const std::atomic<bool>* stop) {
    std::string headers;
    FetchOptions options;
    options.responseHeaders = &headers;
    options.stop = stop;
    // Someone is waiting for this page: a server that stops sending is given up sooner.
    options.stallSeconds = kListStallSeconds;
    options.maxBodyBytes = kMaxListBytes;
    bool bodyCut = false;
    options.bodyCut = &bodyCut;
    PageText page;
    options.failure = &page.failure;
    const std::string body = PageFetch(address, options);
    page.httpStatus = StatusOfHeaders(headers);
    bool inflationCut = false;
    if (page.httpStatus != 0)
        page.text = DecodePageText(body, headers, &inflationCut, kMaxListBytes);
    page.cut = bodyCut || inflationCut;
    return page;
}

ChapterListResult ParseChapterList(const ChapterListRequest& request, std::string_view page) {
    ChapterListResult result;
    PatternMatcher matcher;
    result.title = FindBookTitle(matcher, request.titlePattern, page);
    // Each search replaces the matcher's state, so the limit is read after every search and the
    // results are or-ed together.
    result.patternTooExpensive = matcher.HitLimit();
    if (result.title.empty()) {
        result.failure = ListFailure::kNoTitle;
        return result;
    }
    result.author = FindBookAuthor(matcher, request.authorPattern, page);
    result.patternTooExpensive |= matcher.HitLimit();
    ChapterRowsFound found = FindChapterRows(matcher, request.listPattern, page, request.address);
    result.patternTooExpensive |= matcher.HitLimit();
    result.rows = std::move(found.rows);
    result.addressPrefix = std::move(found.addressPrefix);
    result.failure = result.rows.empty() ? ListFailure::kNoChapters : ListFailure::kNone;
    if (LogEnabled()) {
        Log("list", GbkToUtf8(request.address), ": '", GbkToUtf8(result.title), "' by '",
            GbkToUtf8(result.author), "', ", result.rows.size(),
            result.rows.size() == 1 ? " chapter" : " chapters");
    }
    return result;
}

std::string FindBookTitle(PatternMatcher& matcher, std::string_view pattern,
                          std::string_view page) {
    matcher.Search(pattern, page);
    return TrimBlanks(matcher.GroupText(1, 1));
}

std::string FindBookAuthor(PatternMatcher& matcher, std::string_view pattern,
                           std::string_view page) {
    matcher.Search(pattern, page);
    return RemoveBlanks(matcher.GroupText(1, 1));
}

ChapterRowsFound FindChapterRows(PatternMatcher& matcher, std::string_view pattern,
                                 std::string_view page, std::string_view listAddress) {
    matcher.Search(pattern, page);
    // The prefix comes from the first match's first group as the page writes it, before
    // ChapterAddressOfLink.
    return {RowsOfMatches(matcher), ChapterAddressPrefix(listAddress, matcher.GroupText(1, 1))};
}

std::string ChapterAddressOfLink(std::string_view written) {
    return ReplaceAll(written, "&amp;", "&", true);
}

std::string ChapterAddressPrefix(std::string_view listAddress,
                                 std::string_view firstChapterAddress) {
    // A chapter address with a scheme is complete already, however many steps it has.
    if (HasScheme(firstChapterAddress)) return {};
    const bool rooted = !firstChapterAddress.empty() && firstChapterAddress[0] == '/';
    const int steps = CountOccurrences(firstChapterAddress, "/") + (rooted ? 0 : 1);
    int cut = static_cast<int>(listAddress.size()) + 1;
    for (int step = 0; step < steps && cut > 0; ++step) cut = FindLastText(listAddress, "/", cut);
    if (rooted) {
        // A chapter deeper in the site than the list: the steps run into the host, and the
        // address is the host's own (the steps would leave "http:" or nothing).
        const int scheme = FindText(listAddress, "://", 1);
        const int pathAt = scheme > 0 ? FindText(listAddress, "/", scheme + 3) : -1;
        const int hostEnd = pathAt > 0 ? pathAt - 1 : static_cast<int>(listAddress.size());
        if (cut - 1 < hostEnd) return std::string(listAddress.substr(0, hostEnd));
        --cut;
    }
    if (cut <= 0) return {};
    return std::string(listAddress.substr(0, cut));
}

int CountOccurrences(std::string_view text, std::string_view part) {
    if (text.empty() || part.empty()) return 0;
    int count = 0;
    // FindText counts positions from 1 and gives no positive value when nothing is left; moving on
    // by the part's length keeps matches apart, so "aaa" holds "aa" once.
    for (int at = FindText(text, part, 1, true); at > 0;
         at = FindText(text, part, at + static_cast<int>(part.size()), true)) {
        ++count;
    }
    return count;
}

}  // namespace lorvane

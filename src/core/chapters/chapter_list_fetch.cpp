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
    const int pairs = matcher.GroupCount() / 2;
    const int matches = matcher.MatchCount();
    std::vector<ChapterRow> rows;
    rows.reserve(static_cast<size_t>(matches) * pairs);
    for (int match = 1; match <= matches; ++match) {
        for (int pair = 1; pair <= pairs; ++pair) {
            ChapterRow row;
            row.number = std::to_string(rows.size() + 1);
            row.title = matcher.GroupText(match, 2 * pair);
            row.address = matcher.GroupText(match, 2 * pair - 1);
            row.checked = true;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace

ChapterListResult FetchChapterList(const ChapterListRequest& request) {
    ChapterListResult result;
    PatternMatcher matcher;
    std::string headers;
    FetchOptions options;
    options.responseHeaders = &headers;
    options.stop = request.stop;
    // Someone is waiting for this page: a server that stops sending is given up sooner.
    options.stallSeconds = kListStallSeconds;
    std::string body = PageFetch(request.address, options);
    result.httpStatus = StatusOfHeaders(headers);
    if (result.httpStatus == 0) return result;
    // An error page names no book, whatever its title says ("404 Not Found").
    if (result.httpStatus >= 400) {
        result.failure = ListFailure::kErrorStatus;
        return result;
    }
    const std::string page = DecodePageText(body, headers);

    matcher.Search(request.titlePattern, page);
    result.patternTooExpensive = matcher.HitLimit();
    result.title = TrimBlanks(matcher.GroupText(1, 1));
    if (result.title.empty()) {
        result.failure = ListFailure::kNoTitle;
        return result;
    }

    matcher.Search(request.authorPattern, page);
    result.patternTooExpensive |= matcher.HitLimit();
    result.author = RemoveBlanks(matcher.GroupText(1, 1));

    matcher.Search(request.listPattern, page);
    result.patternTooExpensive |= matcher.HitLimit();
    result.rows = RowsOfMatches(matcher);
    result.addressPrefix = ChapterAddressPrefix(request.address, matcher.GroupText(1, 1));
    result.failure = result.rows.empty() ? ListFailure::kNoChapters : ListFailure::kNone;
    if (LogEnabled()) {
        Log("list", GbkToUtf8(request.address), ": '", GbkToUtf8(result.title), "' by '",
            GbkToUtf8(result.author), "', ", result.rows.size(), " chapters");
    }
    return result;
}

std::string ChapterAddressPrefix(std::string_view listAddress,
                                 std::string_view firstChapterAddress) {
    // A chapter address with a scheme is complete already, however many steps it has.
    if (HasScheme(firstChapterAddress)) return {};
    const bool rooted = !firstChapterAddress.empty() && firstChapterAddress[0] == '/';
    const int steps = CountOccurrences(firstChapterAddress, "/") + (rooted ? 0 : 1);
    int cut = static_cast<int>(listAddress.size()) + 1;
    for (int step = 0; step < steps && cut > 0; ++step) cut = FindLastText(listAddress, "/", cut);
    if (rooted) --cut;
    if (cut <= 0) return {};
    return std::string(listAddress.substr(0, cut));
}

int CountOccurrences(std::string_view text, std::string_view part) {
    if (text.empty() || part.empty()) return 0;
    int count = 0;
    for (int at = FindText(text, part, 1, true); at > 0;
         at = FindText(text, part, at + static_cast<int>(part.size()), true)) {
        ++count;
    }
    return count;
}

}  // namespace lorvane

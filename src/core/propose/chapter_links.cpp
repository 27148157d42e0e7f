#include "core/propose/chapter_links.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "core/chapters/chapter_list_fetch.h"
#include "core/matcher/pattern_matcher.h"
#include "core/propose/html_page.h"
#include "core/propose/pattern_text.h"
#include "core/text/gbk_text.h"
#include "core/web/address.h"

namespace lorvane {
namespace {

// How far back and ahead of the list the markup that bounds it is sought, in tags.
constexpr int kBoundTags = 16;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAlnum(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct PageLink {
    const GumboNode* node = nullptr;
    size_t start = 0;  // its "<a"
    size_t end = 0;    // past its "</a>"
    std::string_view href;
    std::string address;  // where it leads
    std::string title;    // what the title group takes
    bool tagsInside = false;
    std::string form;  // the address with the chapter's number left out
    long long number = 0;
};

// The address without the chapter's number: its folder, and its name with the last run of
// digits (or the query's, when the name has none) made "#"; a name without digits (a word made
// of the title) is left out whole, as "*". The number is `number`.
std::string FormOf(std::string_view address, long long& number) {
    address = address.substr(0, address.find('#'));
    const size_t queryAt = std::min(address.find('?'), address.size());
    const std::string_view path = address.substr(0, queryAt);
    // A folder's own name is its last step ("/read/12/345/").
    const size_t searchEnd = !path.empty() && path.back() == '/' ? path.size() - 1 : path.size();
    const size_t slash = searchEnd == 0 ? std::string_view::npos : path.rfind('/', searchEnd - 1);
    const size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
    std::string form(address);
    size_t runEnd = 0;
    for (size_t i = path.size(); i > nameAt && runEnd == 0; --i) {
        if (IsDigit(path[i - 1])) runEnd = i;
    }
    for (size_t i = address.size(); i > queryAt && runEnd == 0; --i) {
        if (IsDigit(address[i - 1])) runEnd = i;
    }
    number = 0;
    if (runEnd == 0) return std::string(path.substr(0, nameAt)) + "*";
    size_t runStart = runEnd;
    while (runStart > 0 && IsDigit(address[runStart - 1])) --runStart;
    for (size_t i = runStart; i < runEnd && i < runStart + 18; ++i) {
        number = number * 10 + (address[i] - '0');
    }
    return form.replace(runStart, runEnd - runStart, "#");
}

bool IsWebLink(std::string_view address) {
    const std::string scheme = AsciiLower(address.substr(0, 8));
    return scheme.starts_with("http://") || scheme.starts_with("https://");
}

// The address links on the page are taken from: the page's own, or its <base href>.
std::string BaseAddress(const HtmlPage& page, std::string_view listAddress) {
    std::string base(listAddress);
    page.Walk([&](const GumboNode& node) {
        if (IsElement(node, GUMBO_TAG_BASE)) {
            const std::string_view href = page.Attribute(node, "href");
            if (!href.empty()) base = ResolveAddress(listAddress, href);
            return false;
        }
        return !IsElement(node, GUMBO_TAG_BODY);
    });
    return base;
}

// Every link that leads to a web page and ends with its own "</a>".
std::vector<PageLink> CollectLinks(const HtmlPage& page, std::string_view listAddress) {
    const std::string base = BaseAddress(page, listAddress);
    std::vector<PageLink> links;
    page.Walk([&](const GumboNode& node) {
        if (node.type != GUMBO_NODE_ELEMENT) return false;
        const GumboTag tag = node.v.element.tag;
        if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_HEAD) {
            return false;
        }
        if (tag != GUMBO_TAG_A) return true;
        if (!page.HasEndTag(node)) return false;
        PageLink link;
        link.node = &node;
        link.href = page.Attribute(node, "href");
        if (link.href.empty() || link.href.front() == '#') return false;
        link.address = ResolveAddress(base, link.href);
        if (!IsWebLink(link.address)) return false;
        link.start = page.Start(node);
        link.end = page.End(node);
        const std::string_view content = page.Slice(page.OpenEnd(node), page.CloseStart(node));
        const TextSpan title = LeadingText(content);
        link.title = content.substr(title.begin, title.end - title.begin);
        link.tagsInside = content.find('<') != std::string_view::npos;
        link.form = FormOf(link.address, link.number);
        links.push_back(std::move(link));
        return false;
    });
    // In the page's order, as a pattern meets them, also where the parser moved one.
    std::stable_sort(links.begin(), links.end(),
                     [](const PageLink& a, const PageLink& b) { return a.start < b.start; });
    return links;
}

// "第…章" and the like, a number first, or the names of a book's first and last parts.
bool ReadsAsChapterTitle(std::string_view title) {
    static const std::string ordinal = Gbk("第");
    static const std::vector<std::string> units = {Gbk("章"), Gbk("节"), Gbk("回")};
    static const std::vector<std::string> parts = {Gbk("楔子"), Gbk("序"),   Gbk("引子"),
                                                   Gbk("尾声"), Gbk("后记"), Gbk("番外")};
    if (!title.empty() && IsDigit(title.front())) return true;
    if (ContainsText(title, "chapter", true)) return true;
    if (std::any_of(parts.begin(), parts.end(),
                    [&](const std::string& part) { return ContainsText(title, part); })) {
        return true;
    }
    const int at = FindText(title, ordinal);
    return at > 0 && std::any_of(units.begin(), units.end(), [&](const std::string& unit) {
               return FindText(title, unit, at) > 0;
           });
}

// Whether an address form is in the list page's folder (one below the site's root).
bool InListFolder(std::string_view form, std::string_view listAddress) {
    const size_t hostEnd = listAddress.find('/', listAddress.find("://") + 3);
    const std::string_view folder = listAddress.substr(0, listAddress.rfind('/') + 1);
    return hostEnd != std::string_view::npos && folder.size() > hostEnd + 1 &&
           form.starts_with(folder);
}

// Whether an address form carries a number of two digits or more that the list page's path
// carries, as a whole number: the book's ("/book/3021/" and "/read/3021_#.html").
bool CarriesListNumber(std::string_view form, std::string_view listAddress) {
    const auto pathOf = [](std::string_view address) {
        const size_t hostEnd = address.find('/', address.find("://") + 3);
        return hostEnd == std::string_view::npos ? std::string_view() : address.substr(hostEnd);
    };
    const std::string_view listPath = pathOf(listAddress);
    const std::string_view formPath = pathOf(form);
    const auto wholeAt = [&](size_t found, size_t length) {
        return (found == 0 || !IsDigit(formPath[found - 1])) &&
               (found + length == formPath.size() || !IsDigit(formPath[found + length]));
    };
    for (size_t at = 0; at < listPath.size();) {
        size_t end = at;
        while (end < listPath.size() && IsDigit(listPath[end])) ++end;
        if (end - at >= 2) {
            const std::string_view number = listPath.substr(at, end - at);
            for (size_t found = formPath.find(number); found != std::string_view::npos;
                 found = formPath.find(number, found + 1)) {
                if (wholeAt(found, number.size())) return true;
            }
        }
        at = std::max(end, at + 1);
    }
    return false;
}

// The links of the book's own chapters, by their positions in `links`: of the groups of one
// address form, those that carry the list page's number first, then those in its folder, then
// the largest, its texts reading as chapter titles counting for more. A group of one or two links
// none of which reads as a chapter is a page's odd links ("返回首页"), no book's.
std::vector<size_t> BookGroup(const std::vector<PageLink>& links, std::string_view listAddress) {
    std::unordered_map<std::string, std::vector<size_t>> groups;
    for (size_t i = 0; i < links.size(); ++i) groups[links[i].form].push_back(i);
    std::vector<size_t> best;
    std::tuple<bool, bool, long> bestRank{false, false, 0};
    for (auto& [form, members] : groups) {
        std::vector<std::string_view> addresses;
        long titled = 0;
        for (const size_t i : members) {
            addresses.push_back(links[i].address);
            titled += ReadsAsChapterTitle(links[i].title);
        }
        std::sort(addresses.begin(), addresses.end());
        const long distinct = std::unique(addresses.begin(), addresses.end()) - addresses.begin();
        if (titled == 0 && distinct < 3) continue;
        const std::tuple<bool, bool, long> rank{CarriesListNumber(form, listAddress),
                                                InListFolder(form, listAddress),
                                                distinct + 2 * titled};
        if (best.empty() || rank > bestRank || (rank == bestRank && members[0] < best[0])) {
            bestRank = rank;
            best = members;
        }
    }
    return best;
}

// The full list within the group: the longest run of links with no address twice; of runs as
// long, the one whose numbers rise most often, and of those the last.
std::vector<size_t> FullList(const std::vector<PageLink>& links, const std::vector<size_t>& group) {
    std::vector<int> rises(group.size() + 1, 0);  // rises before each place, summed
    for (size_t k = 1; k < group.size(); ++k) {
        rises[k + 1] = rises[k] + (links[group[k]].number > links[group[k - 1]].number);
    }
    std::unordered_map<std::string_view, size_t> lastSeen;
    size_t first = 0;
    size_t bestFirst = 0;
    size_t bestEnd = 0;
    int bestRises = -1;
    for (size_t k = 0; k < group.size(); ++k) {
        const auto [seen, fresh] = lastSeen.try_emplace(links[group[k]].address, k);
        if (!fresh) {
            first = std::max(first, seen->second + 1);
            seen->second = k;
        }
        const int runRises = rises[k + 1] - rises[first + 1];
        const size_t length = k + 1 - first;
        if (length > bestEnd - bestFirst ||
            (length == bestEnd - bestFirst && runRises >= bestRises)) {
            bestFirst = first;
            bestEnd = k + 1;
            bestRises = runRises;
        }
    }
    return std::vector<size_t>(group.begin() + static_cast<long>(bestFirst),
                               group.begin() + static_cast<long>(bestEnd));
}

// How many bytes of the start of each link's href the pattern leaves out of the address group,
// so that the program's address prefix (ChapterAddressPrefix) and the group give each link's
// address; nothing when no cut does. Cuts fall behind a "/" the hrefs share.
std::optional<size_t> AddressCut(const std::vector<const PageLink*>& list,
                                 std::string_view listAddress) {
    std::string_view shared = list.front()->href;
    for (const PageLink* link : list) {
        size_t same = 0;
        while (same < shared.size() && same < link->href.size() &&
               shared[same] == link->href[same]) {
            ++same;
        }
        shared = shared.substr(0, same);
    }
    for (size_t cut = 0; cut <= shared.size(); ++cut) {
        if (cut > 0 && shared[cut - 1] != '/') continue;
        const std::string prefix =
            ChapterAddressPrefix(listAddress, list.front()->href.substr(cut));
        const bool forms = std::all_of(list.begin(), list.end(), [&](const PageLink* link) {
            return prefix + std::string(link->href.substr(cut)) == link->address;
        });
        if (forms) return cut;
    }
    return std::nullopt;
}

// A literal pattern in which every run of digits stands for any number, so that the pattern
// also reads the site's other books.
std::string AnyNumbers(std::string_view text) {
    std::string pattern;
    size_t at = 0;
    while (at < text.size()) {
        if (IsDigit(text[at])) {
            while (at < text.size() && IsDigit(text[at])) ++at;
            pattern += "\\d+";
            continue;
        }
        size_t end = at;
        while (end < text.size() && !IsDigit(text[end])) end += CharLength(text, end);
        pattern += LiteralPattern(text.substr(at, end - at));
        at = end;
    }
    return pattern;
}

// The pattern of the captured addresses: what they all start and end with (cut back to a
// punctuation mark, so that other chapters' numbers fit), and between them digits when that is
// all they hold, else any characters of an address.
std::string CapturedAddressPattern(const std::vector<std::string_view>& captured) {
    std::string_view head = captured.front();
    std::string_view tail = captured.front();
    size_t shortest = captured.front().size();
    for (const std::string_view address : captured) {
        size_t same = 0;
        while (same < head.size() && same < address.size() && head[same] == address[same]) ++same;
        head = head.substr(0, same);
        same = 0;
        while (same < tail.size() && same < address.size() &&
               tail[tail.size() - 1 - same] == address[address.size() - 1 - same]) {
            ++same;
        }
        tail = tail.substr(tail.size() - same);
        shortest = std::min(shortest, address.size());
    }
    while (!head.empty() && IsAlnum(head.back())) head.remove_suffix(1);
    while (!tail.empty() && IsAlnum(tail.front())) tail.remove_prefix(1);
    if (head.size() + tail.size() > shortest)
        tail = tail.substr(head.size() + tail.size() - shortest);
    const bool digitsBetween =
        std::all_of(captured.begin(), captured.end(), [&](std::string_view address) {
            const std::string_view between =
                address.substr(head.size(), address.size() - head.size() - tail.size());
            return !between.empty() && std::all_of(between.begin(), between.end(), IsDigit);
        });
    const std::string between = digitsBetween  ? "\\d+"
                                : tail.empty() ? "[^\"'\\s>]*"
                                               : "[^\"'\\s>]*?";
    return AnyNumbers(head) + between + AnyNumbers(tail);
}

// Markup that comes once on the page and ends right before the first chapter link.
std::optional<std::string> ListStartPattern(std::string_view text, size_t firstLink,
                                            PatternMatcher& matcher) {
    std::string tried;
    size_t from = firstLink;
    for (int tags = 0; tags < kBoundTags && from > 0; ++tags) {
        from = text.rfind('<', from - 1);
        if (from == std::string_view::npos) break;
        const std::string_view stretch = text.substr(from, firstLink - from);
        // Markup found again as written is found again by its pattern.
        if (FindText(text, stretch) != static_cast<int>(from) + 1 ||
            FindText(text, stretch, static_cast<int>(from) + 2) > 0) {
            continue;
        }
        std::string pattern = MarkupPattern(stretch, false);
        if (pattern == tried) continue;
        tried = pattern;
        if (CountMatches(matcher, pattern, text) == 1) return pattern;
    }
    return std::nullopt;
}

// Markup that starts right after the last chapter link and is never found within the list.
std::optional<std::string> ListEndPattern(std::string_view text, size_t listStart, size_t listEnd,
                                          PatternMatcher& matcher) {
    const std::string_view list = text.substr(listStart, listEnd - listStart);
    std::string tried;
    size_t to = listEnd;
    for (int tags = 0; tags < kBoundTags && to < text.size(); ++tags) {
        to = text.find('>', to);
        if (to == std::string_view::npos) break;
        ++to;
        const std::string_view stretch = text.substr(listEnd, to - listEnd);
        if (ContainsText(list, stretch)) continue;
        std::string pattern = MarkupPattern(stretch, false);
        if (pattern == tried) continue;
        tried = pattern;
        if (CountMatches(matcher, pattern, list) == 0) return pattern;
    }
    return std::nullopt;
}

// What tells a block of markup from another: its tag, first class and id, numbers left out
// (volumes "vol-1" and "vol-2", or "volume" and "volume vip", are blocks of one kind).
std::string BlockKind(const HtmlPage& page, const GumboNode& element) {
    const std::string_view classes = page.Attribute(element, "class");
    const std::string_view firstClass = classes.substr(0, classes.find(' '));
    std::string kind = gumbo_normalized_tagname(element.v.element.tag);
    for (const std::string_view name : {firstClass, page.Attribute(element, "id")}) {
        kind += ' ';
        for (const char c : name) {
            if (!IsDigit(c)) kind += c;
        }
    }
    return kind;
}

// Leaves out, at the list's ends, links in blocks of another kind than the one that holds most of
// the list: where the site numbers all books' chapters alike, another book's chapters in a sidebar
// have the list's address form, but not its place. The blocks are the children of the element
// where the list's links meet.
void KeepToTheListsBlocks(const HtmlPage& page, std::vector<const PageLink*>& list) {
    if (list.size() < 2) return;
    std::vector<const GumboNode*> meeting;  // from the first link up to the root
    for (const GumboNode* node = list.front()->node; node != nullptr; node = node->parent) {
        meeting.push_back(node);
    }
    size_t depth = 0;  // ancestors of the first link left out below the meeting point
    for (const PageLink* link : list) {
        for (const GumboNode* node = link->node; node != nullptr; node = node->parent) {
            const auto found = std::find(meeting.begin() + depth, meeting.end(), node);
            if (found != meeting.end()) {
                depth = found - meeting.begin();
                break;
            }
        }
    }
    const GumboNode* meetingPoint = meeting[depth];
    // The block of each link: its ancestor that is a child of the meeting point.
    std::vector<const GumboNode*> blocks;
    for (const PageLink* link : list) {
        const GumboNode* node = link->node;
        while (node->parent != nullptr && node->parent != meetingPoint) node = node->parent;
        blocks.push_back(node);
    }
    std::unordered_map<const GumboNode*, size_t> sizes;
    for (const GumboNode* block : blocks) ++sizes[block];
    const GumboNode* largest =
        std::max_element(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    if (largest->type != GUMBO_NODE_ELEMENT) return;
    const std::string kind = BlockKind(page, *largest);
    const auto foreign = [&](const GumboNode* block) {
        return block != largest && sizes[block] < sizes[largest] &&
               (block->type != GUMBO_NODE_ELEMENT || BlockKind(page, *block) != kind);
    };
    size_t first = 0;
    size_t end = list.size();
    while (first < end && foreign(blocks[first])) ++first;
    while (end > first && foreign(blocks[end - 1])) --end;
    list = std::vector<const PageLink*>(list.begin() + first, list.begin() + end);
}

}  // namespace

ChapterListProposal ProposeChapterList(const HtmlPage& page, std::string_view listAddress) {
    ChapterListProposal proposal;
    const std::vector<PageLink> links = CollectLinks(page, listAddress);
    const std::vector<size_t> group = BookGroup(links, listAddress);
    if (group.empty()) return proposal;
    std::vector<const PageLink*> list;
    for (const size_t i : FullList(links, group)) list.push_back(&links[i]);
    // Addresses named by words rather than numbers share their form with the folder's other
    // pages ("about.html"): next to the list, those that do not read as chapters are left out.
    if (links[group.front()].form.ends_with("*")) {
        while (list.size() > 1 && !ReadsAsChapterTitle(list.back()->title)) list.pop_back();
        while (list.size() > 1 && !ReadsAsChapterTitle(list.front()->title))
            list.erase(list.begin());
    }
    KeepToTheListsBlocks(page, list);

    const std::optional<size_t> cut = AddressCut(list, listAddress);
    if (!cut) {
        proposal.failure = ProposalFailure::kAddressesUnformable;
        return proposal;
    }
    std::vector<std::string_view> captured;
    bool tagsInside = false;
    for (const PageLink* link : list) {
        captured.push_back(link->href.substr(*cut));
        tagsInside = tagsInside || link->tagsInside;
        proposal.rows.push_back({ChapterAddressOfLink(captured.back()), link->title});
    }

    const std::string_view text = page.Text();
    PatternMatcher matcher;
    const std::optional<std::string> start = ListStartPattern(text, list.front()->start, matcher);
    const std::optional<std::string> end =
        ListEndPattern(text, list.front()->start, list.back()->end, matcher);
    if (!start || !end) {
        proposal.failure = ProposalFailure::kListUnbounded;
        return proposal;
    }
    // A link's text past any tags it opens with, then whatever else it holds.
    const std::string title = tagsInside ? "(?:\\s*<(?!/a[\\s>])[^>]*>)*\\s*([^<]*?)\\s*"
                                           "(?:<(?!/a[\\s>])[^>]*>[^<]*)*</a>"
                                         : "\\s*([^<]*?)\\s*</a>";
    // The list's start, or the end of the match before; then anything short of the list's end,
    // and a chapter link.
    proposal.pattern = "(?:" + *start + "|\\G(?!\\A))(?:(?!" + *end + ")[\\s\\S])*?" +
                       "<a\\s+(?:[^>]*?\\s)?href\\s*=\\s*[\"']?" +
                       AnyNumbers(list.front()->href.substr(0, *cut)) + "(" +
                       CapturedAddressPattern(captured) + ")(?=[\"'\\s>])[^>]*>" + title;
    proposal.listStart = list.front()->start;

    const ChapterRowsFound found = FindChapterRows(matcher, proposal.pattern, text, listAddress);
    const bool same =
        found.rows.size() == proposal.rows.size() &&
        std::equal(found.rows.begin(), found.rows.end(), proposal.rows.begin(),
                   [](const ChapterRow& row, const ProposedRow& wanted) {
                       return row.address == wanted.address && row.title == wanted.title;
                   });
    proposal.failure = same ? ProposalFailure::kNone : ProposalFailure::kListMismatch;
    return proposal;
}

}  // namespace lorvane

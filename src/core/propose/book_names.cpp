#include "core/propose/book_names.h"

#include <algorithm>
#include <vector>

#include "core/chapters/chapter_list_fetch.h"
#include "core/matcher/pattern_matcher.h"
#include "core/propose/html_page.h"
#include "core/propose/pattern_text.h"
#include "core/rules/rule_document.h"
#include "core/text/gbk_text.h"
#include "core/web/address.h"

namespace lorvane {
namespace {

// How far back the markup before a name is taken, in tags.
constexpr int kContextTags = 8;
// Author labels tried, at most.
constexpr size_t kAuthorLabels = 6;
// How many elements above an author label may hold the heading that names its book.
constexpr int kLabelAncestors = 3;
// How far past its start a name and the rest of its pattern's match reach, in bytes.
constexpr size_t kNameReach = 4096;
// The longest author's name a credit or an author's element is taken for, in bytes (GBK).
constexpr size_t kLongestName = 40;

// How the fetch takes a name: FindBookTitle or FindBookAuthor, and what they make of the text
// their pattern's group takes (blanks trimmed, or removed).
struct NameReading {
    std::string (*find)(PatternMatcher&, std::string_view, std::string_view);
    std::string (*clean)(std::string_view);
};
const NameReading kTitle{FindBookTitle, TrimBlanks};
const NameReading kAuthor{FindBookAuthor, RemoveBlanks};

// Past blanks, full-width blanks and "&nbsp;" from `at` on.
size_t SkipSpaces(std::string_view text, size_t at) {
    static const std::string wideBlank = Gbk("　");
    for (;;) {
        if (at < text.size() && IsAsciiBlank(text[at])) {
            ++at;
        } else if (text.substr(at, 2) == wideBlank) {
            at += 2;
        } else if (AsciiLower(text.substr(at, 6)) == "&nbsp;") {
            at += 6;
        } else {
            return at;
        }
    }
}

// The shortest pattern made of the markup before `anchor` (taken back tag by tag, none first)
// and `rest` whose first match the fetch takes for `expected`. Patterns are tried on the page up
// to a little past the name, where a first match that is the right one lies, and the one that
// passes there on the whole page: a page of thousands of chapters is searched once or twice.
std::optional<std::string> PatternInContext(std::string_view text, size_t anchor,
                                            const std::string& rest, const std::string& expected,
                                            const NameReading& reading, PatternMatcher& matcher) {
    if (expected.empty()) return std::nullopt;
    const std::string_view head = text.substr(0, anchor + kNameReach);
    const auto findsIt = [&](const std::string& pattern) {
        return reading.find(matcher, pattern, head) == expected &&
               reading.find(matcher, pattern, text) == expected;
    };
    if (findsIt(rest)) return rest;
    std::string tried;
    size_t from = anchor;
    for (int tags = 0; tags < kContextTags && from > 0; ++tags) {
        from = text.rfind('<', from - 1);
        if (from == std::string_view::npos) break;
        std::string pattern = MarkupPattern(text.substr(from, anchor - from), false) + rest;
        if (pattern == tried) continue;
        tried = pattern;
        if (findsIt(pattern)) return pattern;
    }
    return std::nullopt;
}

// The first written <meta> whose property (or name) is `key`.
const GumboNode* FindMeta(const HtmlPage& page, std::string_view key) {
    const GumboNode* found = nullptr;
    page.Walk([&](const GumboNode& node) {
        if (found != nullptr || node.type != GUMBO_NODE_ELEMENT) return false;
        if (node.v.element.tag != GUMBO_TAG_META) return true;
        const std::string property(page.Attribute(node, "property"));
        const std::string name(page.Attribute(node, "name"));
        if (page.Written(node) && (AsciiLower(property) == key || AsciiLower(name) == key)) {
            found = &node;
        }
        return false;
    });
    return found;
}

// A <meta>'s content, by the tag as written with its content as the group.
std::optional<NamePattern> MetaPattern(const HtmlPage& page, std::string_view key,
                                       const NameReading& reading, PatternMatcher& matcher) {
    const GumboNode* meta = FindMeta(page, key);
    if (meta == nullptr) return std::nullopt;
    size_t begin = 0;
    const std::string_view value = page.Attribute(*meta, "content", &begin);
    const char quote = page.AttributeQuote(*meta, "content");
    const std::string group = quote != 0 ? std::string("([^") + quote + "]*)" : "([^\\s>]*)";
    NamePattern name;
    name.pattern = LiteralPattern(page.Slice(page.Start(*meta), begin)) + group +
                   LiteralPattern(page.Slice(begin + value.size(), page.OpenEnd(*meta)));
    name.value = reading.clean(value);
    if (name.value.empty() || reading.find(matcher, name.pattern, page.Text()) != name.value) {
        return std::nullopt;
    }
    return name;
}

// The first text of an element, by the markup before it.
std::optional<NamePattern> ElementTextPattern(const HtmlPage& page, const GumboNode& element,
                                              const NameReading& reading, PatternMatcher& matcher) {
    const size_t contentStart = page.OpenEnd(element);
    const std::string_view content = page.Slice(contentStart, page.CloseStart(element));
    const TextSpan span = LeadingText(content);
    if (span.empty()) return std::nullopt;
    const size_t textStart = contentStart + span.begin;
    const std::string value = reading.clean(content.substr(span.begin, span.end - span.begin));
    std::optional<std::string> pattern =
        PatternInContext(page.Text(), textStart, "\\s*([^<]*?)\\s*<", value, reading, matcher);
    if (!pattern) return std::nullopt;
    return NamePattern{std::move(*pattern), value};
}

// Every written element of these tags, in page order.
std::vector<const GumboNode*> ElementsOf(const HtmlPage& page,
                                         std::initializer_list<GumboTag> tags) {
    std::vector<const GumboNode*> found;
    page.Walk([&](const GumboNode& node) {
        if (node.type != GUMBO_NODE_ELEMENT) return false;
        const GumboTag tag = node.v.element.tag;
        if (std::find(tags.begin(), tags.end(), tag) != tags.end() && page.Written(node)) {
            found.push_back(&node);
        }
        return tag != GUMBO_TAG_SCRIPT && tag != GUMBO_TAG_STYLE;
    });
    return found;
}

std::string_view FirstText(const HtmlPage& page, const GumboNode& element) {
    const std::string_view content = page.Slice(page.OpenEnd(element), page.CloseStart(element));
    const TextSpan span = LeadingText(content);
    return content.substr(span.begin, span.end - span.begin);
}

// The book's title in the <title>: its first part, before a separator or words such as
// "最新章节" that sites put behind it.
std::optional<NamePattern> TitleTagPattern(const HtmlPage& page, PatternMatcher& matcher) {
    const std::vector<const GumboNode*> titles = ElementsOf(page, {GUMBO_TAG_TITLE});
    if (titles.empty()) return std::nullopt;
    const GumboNode& title = *titles.front();
    const size_t contentStart = page.OpenEnd(title);
    const std::string_view content = page.Slice(contentStart, page.CloseStart(title));
    const TextSpan span = LeadingText(content);
    const std::string_view text = content.substr(span.begin, span.end - span.begin);
    static const std::vector<std::string> ends = {"_",
                                                  "|",
                                                  "-",
                                                  ",",
                                                  Gbk("—"),
                                                  Gbk("－"),
                                                  Gbk("，"),
                                                  Gbk("｜"),
                                                  Gbk("＿"),
                                                  Gbk("最新章节"),
                                                  Gbk("全文阅读"),
                                                  Gbk("免费阅读"),
                                                  Gbk("章节目录"),
                                                  Gbk("章节列表"),
                                                  Gbk("无弹窗"),
                                                  Gbk("在线阅读"),
                                                  Gbk("txt下载")};
    size_t end = text.size();
    std::string after;
    for (const std::string& word : ends) {
        const int at = FindText(text, word, 1, true);
        if (at > 1 && static_cast<size_t>(at - 1) < end) {
            end = at - 1;
            after = word;
        }
    }
    const std::string value = TrimBlanks(text.substr(0, end));
    const std::string rest = "\\s*([^<]*?)\\s*" + (after.empty() ? "<" : LiteralPattern(after));
    std::optional<std::string> pattern =
        PatternInContext(page.Text(), contentStart + span.begin, rest, value, kTitle, matcher);
    if (!pattern) return std::nullopt;
    return NamePattern{std::move(*pattern), value};
}

// An author label at `at` in the page: "作", "者" and a colon, with blanks or "&nbsp;" between,
// and a tag or two before the colon ("<span>作者</span>："); its end, or nothing.
std::optional<size_t> AuthorLabelEnd(std::string_view text, size_t at) {
    static const std::string first = Gbk("作");
    static const std::string second = Gbk("者");
    static const std::string wideColon = Gbk("：");
    if (text.substr(at, first.size()) != first) return std::nullopt;
    at = SkipSpaces(text, at + first.size());
    if (text.substr(at, second.size()) != second) return std::nullopt;
    at = SkipSpaces(text, at + second.size());
    for (int tags = 0; tags < 2 && text.substr(at, 1) == "<"; ++tags) {
        const size_t close = text.find('>', at);
        if (close == std::string_view::npos) return std::nullopt;
        at = SkipSpaces(text, close + 1);
    }
    if (text.substr(at, wideColon.size()) == wideColon) return at + wideColon.size();
    if (text.substr(at, 1) == ":") return at + 1;
    return std::nullopt;
}

// Calls `visit(node, start, text)` for each text of the page's body, in page order, leaving out
// scripts and styles; `start` is where the text begins in the page.
template <typename Visit>
void ForEachBodyText(const HtmlPage& page, Visit visit) {
    page.Walk([&](const GumboNode& node) {
        if (node.type == GUMBO_NODE_ELEMENT) {
            const GumboTag tag = node.v.element.tag;
            return tag != GUMBO_TAG_HEAD && tag != GUMBO_TAG_SCRIPT && tag != GUMBO_TAG_STYLE;
        }
        if (node.type == GUMBO_NODE_TEXT) {
            const size_t start = page.Start(node);
            visit(node, start, page.Slice(start, page.CloseStart(node)));
        }
        return false;
    });
}

struct AuthorLabel {
    size_t start = 0;
    size_t end = 0;
    const GumboNode* text = nullptr;  // the text the label is in
};

// Author labels in the texts of the page's body, those before `listStart` (where the chapter list
// begins) first, each part in page order: the book's own details come before its chapters, other
// books' after.
std::vector<AuthorLabel> AuthorLabels(const HtmlPage& page, size_t listStart) {
    static const std::string first = Gbk("作");
    std::vector<AuthorLabel> labels;
    ForEachBodyText(page, [&](const GumboNode& node, size_t start, std::string_view text) {
        for (int at = FindText(text, first); at > 0; at = FindText(text, first, at + 2)) {
            const size_t labelStart = start + at - 1;
            if (const auto end = AuthorLabelEnd(page.Text(), labelStart)) {
                labels.push_back({labelStart, *end, &node});
            }
        }
    });
    std::stable_partition(labels.begin(), labels.end(),
                          [&](const AuthorLabel& label) { return label.start < listStart; });
    if (labels.size() > kAuthorLabels) labels.resize(kAuthorLabels);
    return labels;
}

// The author after a label: in the same text, up to a blank or punctuation; else the next text.
std::optional<NamePattern> LabelPattern(const HtmlPage& page, const AuthorLabel& label,
                                        PatternMatcher& matcher) {
    const std::string_view text = page.Text();
    const std::string labelPattern =
        LiteralPattern(text.substr(label.start, label.end - label.start));
    const size_t valueStart = SkipSpaces(text, label.end);
    static const std::string stops = "<\\s&|/(\\[,;:" + Gbk("　（【，。；：");
    std::string rest;
    if (valueStart < text.size() && text[valueStart] != '<') {
        rest = labelPattern + "(?:\\s|&nbsp;|" + Gbk("　") + ")*([^" + stops + "]+)";
    } else {
        const std::string_view after = text.substr(label.end, 512);
        const TextSpan span = LeadingText(after);
        if (span.empty()) return std::nullopt;
        rest = labelPattern + MarkupPattern(after.substr(0, span.begin), false) + "([^<]*?)\\s*<";
    }
    // What the pattern takes right here is the author, the way the fetch reads it.
    const std::string value = FindBookAuthor(matcher, rest, text.substr(label.start, 1024));
    std::optional<std::string> pattern =
        PatternInContext(text, label.start, rest, value, kAuthor, matcher);
    if (!pattern) return std::nullopt;
    return NamePattern{std::move(*pattern), value};
}

// Whether an element's class or id holds one of `words`.
bool ClassOrIdSays(const HtmlPage& page, const GumboNode& element,
                   std::initializer_list<const char*> words) {
    for (const char* attribute : {"class", "id"}) {
        const std::string value = AsciiLower(page.Attribute(element, attribute));
        for (const char* word : words) {
            if (value.find(word) != std::string::npos) return true;
        }
    }
    return false;
}

// A short name, as a credit or an author's element holds it: a few characters, no blank inside,
// no colon (a text with one is a label of its own, "类型：仙侠").
bool LooksLikeName(std::string_view name) {
    static const std::string colon = Gbk("：");
    return !name.empty() && name.size() <= kLongestName && RemoveBlanks(name) == name &&
           name.find_first_of(":<>") == std::string_view::npos && FindText(name, colon) <= 0;
}

// The author in a credit such as "某某 著", as many sites name the book's author without a label:
// a text of the page's body that is a name and "著", those before `listStart` first.
std::optional<NamePattern> CreditPattern(const HtmlPage& page, size_t listStart,
                                         PatternMatcher& matcher) {
    static const std::string mark = Gbk("著");
    std::vector<std::pair<size_t, std::string>> credits;  // where the name starts, the name
    ForEachBodyText(page, [&](const GumboNode&, size_t start, std::string_view text) {
        const TextSpan span = LeadingText(text);
        const std::string_view credit = text.substr(span.begin, span.end - span.begin);
        if (credit.size() <= mark.size() || !credit.ends_with(mark)) return;
        const std::string name = TrimBlanks(credit.substr(0, credit.size() - mark.size()));
        if (LooksLikeName(name)) credits.emplace_back(start + span.begin, name);
    });
    std::stable_partition(credits.begin(), credits.end(),
                          [&](const auto& credit) { return credit.first < listStart; });
    const std::string rest = "\\s*([^<]*?)(?:\\s|&nbsp;|" + Gbk("　") + ")*" + mark;
    for (const auto& [at, name] : credits) {
        if (auto pattern = PatternInContext(page.Text(), at, rest, name, kAuthor, matcher)) {
            return NamePattern{std::move(*pattern), name};
        }
    }
    return std::nullopt;
}

// The author as the first text of an element whose class or id says author ("<span
// class="author">某某</span>"), those before `listStart` first.
std::optional<NamePattern> AuthorElementPattern(const HtmlPage& page, size_t listStart,
                                                PatternMatcher& matcher) {
    std::vector<const GumboNode*> elements;
    page.Walk([&](const GumboNode& node) {
        if (node.type != GUMBO_NODE_ELEMENT) return false;
        const GumboTag tag = node.v.element.tag;
        if (tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) {
            return false;
        }
        if (page.Written(node) && ClassOrIdSays(page, node, {"author", "writer"}) &&
            LooksLikeName(FirstText(page, node))) {
            elements.push_back(&node);
        }
        return true;
    });
    std::stable_partition(elements.begin(), elements.end(), [&](const GumboNode* element) {
        return page.Start(*element) < listStart;
    });
    for (const GumboNode* element : elements) {
        if (auto pattern = ElementTextPattern(page, *element, kAuthor, matcher)) return pattern;
    }
    return std::nullopt;
}

bool IsHeading(const GumboNode& node) {
    if (node.type != GUMBO_NODE_ELEMENT) return false;
    const GumboTag tag = node.v.element.tag;
    return tag == GUMBO_TAG_H1 || tag == GUMBO_TAG_H2 || tag == GUMBO_TAG_H3 || tag == GUMBO_TAG_H4;
}

// Whether an element's class or id says it holds a name ("booktitle", "book-name", "title").
bool NamedAsTitle(const HtmlPage& page, const GumboNode& element) {
    return ClassOrIdSays(page, element, {"title", "name", "book"});
}

// The element that names the book of an author label, as a page without other names shows it
// ("<h2>书名</h2><em>作者：某某</em>"): the closest heading (h1 to h4) or element whose class or
// id says title, name or book whose first text comes before the label, in the label's element or
// the few above it, up to the page's body. A text with a colon is another label ("类型：仙侠"), not
// a name.
const GumboNode* HeadingBeforeLabel(const HtmlPage& page, const AuthorLabel& label) {
    static const std::string colon = Gbk("：");
    const GumboNode* ancestor = label.text->parent;
    for (int level = 0; level < kLabelAncestors && ancestor != nullptr;
         ++level, ancestor = ancestor->parent) {
        if (ancestor->type != GUMBO_NODE_ELEMENT || IsElement(*ancestor, GUMBO_TAG_HTML)) break;
        const GumboNode* closest = nullptr;
        size_t closestText = 0;
        page.Walk(
            [&](const GumboNode& node) {
                if (node.type != GUMBO_NODE_ELEMENT || page.Start(node) >= label.start)
                    return false;
                const GumboTag tag = node.v.element.tag;
                if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) return false;
                if ((IsHeading(node) || NamedAsTitle(page, node)) && page.Written(node)) {
                    const std::string_view text = FirstText(page, node);
                    const size_t textStart = static_cast<size_t>(text.data() - page.Text().data());
                    if (!text.empty() && textStart + text.size() <= label.start &&
                        textStart >= closestText && FindText(text, colon) <= 0 &&
                        text.find(':') == std::string_view::npos) {
                        closest = &node;
                        closestText = textStart;
                    }
                }
                return true;
            },
            ancestor);
        if (closest != nullptr) return closest;
    }
    return nullptr;
}

// The first heading of the highest of `levels` that a pattern finds.
std::optional<NamePattern> ProminentHeadingPattern(const HtmlPage& page,
                                                   std::initializer_list<GumboTag> levels,
                                                   PatternMatcher& matcher) {
    for (const GumboTag level : levels) {
        for (const GumboNode* heading : ElementsOf(page, {level})) {
            if (auto pattern = ElementTextPattern(page, *heading, kTitle, matcher)) return pattern;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<NamePattern> ProposeTitlePattern(const HtmlPage& page, size_t listStart) {
    PatternMatcher matcher;
    if (auto meta = MetaPattern(page, "og:novel:book_name", kTitle, matcher)) return meta;
    // A heading whose text the page's <title> repeats is the book's: the one it names first (the
    // site's name comes after the book's), h1 before h2 before h3.
    const std::vector<const GumboNode*> titles = ElementsOf(page, {GUMBO_TAG_TITLE});
    const std::string_view titleText =
        titles.empty() ? std::string_view() : FirstText(page, *titles.front());
    std::vector<std::pair<int, const GumboNode*>> named;
    for (const GumboTag level : {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3}) {
        for (const GumboNode* heading : ElementsOf(page, {level})) {
            const std::string_view text = FirstText(page, *heading);
            const int at = text.empty() ? -1 : FindText(titleText, text);
            if (at > 0) named.emplace_back(at, heading);
        }
    }
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, heading] : named) {
        if (auto pattern = ElementTextPattern(page, *heading, kTitle, matcher)) return pattern;
    }
    for (const AuthorLabel& label : AuthorLabels(page, listStart)) {
        if (const GumboNode* heading = HeadingBeforeLabel(page, label)) {
            if (auto pattern = ElementTextPattern(page, *heading, kTitle, matcher)) return pattern;
        }
    }
    if (auto h1 = ProminentHeadingPattern(page, {GUMBO_TAG_H1}, matcher)) return h1;
    if (auto meta = MetaPattern(page, "og:title", kTitle, matcher)) return meta;
    if (auto title = TitleTagPattern(page, matcher)) return title;
    // Nothing else names the book: the page's most prominent heading does.
    return ProminentHeadingPattern(page, {GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4}, matcher);
}

std::optional<NamePattern> ProposeAuthorPattern(const HtmlPage& page, size_t listStart) {
    PatternMatcher matcher;
    if (auto meta = MetaPattern(page, "og:novel:author", kAuthor, matcher)) return meta;
    for (const AuthorLabel& label : AuthorLabels(page, listStart)) {
        if (auto pattern = LabelPattern(page, label, matcher)) return pattern;
    }
    if (auto credit = CreditPattern(page, listStart, matcher)) return credit;
    return AuthorElementPattern(page, listStart, matcher);
}

std::string ProposeSiteName(const HtmlPage& page, std::string_view bookTitle,
                            std::string_view listAddress) {
    std::string name;
    if (const GumboNode* meta = FindMeta(page, "og:site_name")) {
        name = page.Attribute(*meta, "content");
    } else if (const auto titles = ElementsOf(page, {GUMBO_TAG_TITLE}); !titles.empty()) {
        std::string text(FirstText(page, *titles.front()));
        for (const char* separator : {"|", "-", ",", "—", "－", "，", "｜", "＿"}) {
            text = ReplaceAll(text, Gbk(separator), "_");
        }
        for (const std::string& part : SplitText(text, "_")) {
            const std::string trimmed = RemoveBlanks(part);
            if (!trimmed.empty() && !ContainsText(trimmed, bookTitle)) name = trimmed;
        }
    }
    name = RemoveBlanks(name);
    const bool storable =
        CanStoreName(name) && name.find_first_of("<>&\"'=/\\\t\r\n") == std::string::npos;
    return storable ? name : SiteOfAddress(listAddress);
}

}  // namespace lorvane

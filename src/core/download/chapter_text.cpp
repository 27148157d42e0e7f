#include "core/download/chapter_text.h"

#include <array>
#include <vector>

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// Replaced text and replacement, alternating, applied in this order. The second "&ldquo;" and
// "<br />" pairs find nothing left; the table is kept whole as the program has always had it.
const std::array<std::string, 34>& CleanupPairs() {
    // clang-format off
    static const std::array<std::string, 34> pairs = {
        "&lsquo;",  Gbk("‘"),
        "&rsquo;",  Gbk("’"),
        "&mdash;",  Gbk("—"),
        "&hellip;", Gbk("…"),
        "&quot;",   "\"",
        "&ldquo;",  Gbk("“"),
        "&ldquo;",  Gbk("“"),
        "&rdquo;",  Gbk("”"),
        "&nbsp;",   " ",
        "<p>",      "\r\n",
        "</p>",     "\r\n",
        "<br />",   "\r\n",
        "<br />",   "\r\n",
        "<br/>",    "\r\n",
        "</br>",    "\r\n",
        "<br>",     "\r\n",
        "????",     "    ",
    };
    // clang-format on
    return pairs;
}

// Gives what replacing every "\r\n\r\n\r\n" by "\r\n" and then every "\r\n\r\n" by "\r\n" gives, in
// one pass: a run of k line breaks keeps k/3 + k%3 after the first replacement and half of that,
// rounded up, after the second.
std::string CollapseLineBreaks(std::string_view text) {
    constexpr std::string_view kBreak = "\r\n";
    std::string result;
    result.reserve(text.size());
    size_t copied = 0;
    size_t boundary = 0;
    for (size_t at = text.find(kBreak); at != std::string_view::npos; at = text.find(kBreak, at)) {
        if (!StartsCharacter(text, boundary, at)) {
            ++at;
            continue;
        }
        size_t breaks = 0;
        while (text.substr(at + 2 * breaks, 2) == kBreak) ++breaks;
        const size_t afterFirst = breaks / 3 + breaks % 3;
        result.append(text.substr(copied, at - copied));
        for (size_t kept = (afterFirst + 1) / 2; kept > 0; --kept) result.append(kBreak);
        at = copied = boundary = at + 2 * breaks;
    }
    result.append(text.substr(copied));
    return result;
}

}  // namespace

// The entities (the first 9 pairs) go in one pass and the tags and "????" in a second: within
// each group no replaced text can overlap another or be made by a replacement, so this gives what
// one pass per pair gives. Two passes, not one, because a "&nbsp;" can complete a "<br />".
std::string CleanChapterText(std::string_view text) {
    static const Replacements entities(
        std::vector<std::string_view>(CleanupPairs().begin(), CleanupPairs().begin() + 18), true);
    static const Replacements tags(
        std::vector<std::string_view>(CleanupPairs().begin() + 18, CleanupPairs().end()), true);
    return CollapseLineBreaks(tags.ApplyTo(entities.ApplyTo(text)));
}

std::string ChapterFileText(std::string_view title, std::string_view body) {
    std::string text(title);
    text += "\r\n";
    text += body;
    return CleanChapterText(text);
}

}  // namespace lorvane

#include "download/chapter_text.h"

#include <array>
#include <utility>
#include <vector>

#include "text/gbk_text.h"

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

}  // namespace

// The entities (the first 9 pairs) go in one pass and the tags and "????" in a second: within
// each group no replaced text can overlap another or be made by a replacement, so this gives what
// one pass per pair gives. Two passes, not one, because a "&nbsp;" can complete a "<br />".
std::string CleanChapterText(std::string_view text) {
    static const auto [entities, tags] = [] {
        const auto& pairs = CleanupPairs();
        std::vector<std::string_view> entities(pairs.begin(), pairs.begin() + 18);
        std::vector<std::string_view> tags(pairs.begin() + 18, pairs.end());
        return std::pair(entities, tags);
    }();
    std::string cleaned = ReplaceEach(ReplaceEach(text, entities, true), tags, true);
    cleaned = ReplaceAll(cleaned, "\r\n\r\n\r\n", "\r\n");
    return ReplaceAll(cleaned, "\r\n\r\n", "\r\n");
}

}  // namespace lorvane

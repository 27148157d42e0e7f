#include "download/chapter_text.h"

#include <array>
#include <cstddef>
#include <cstring>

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

// Whether `part` occurs anywhere in `text`, byte for byte with ASCII letters folded, whatever the
// character boundaries. Cheap (memchr for the first byte, which is no letter), and a pass over a
// text that fails it could replace nothing, so the pass is skipped.
bool MayOccur(const std::string& text, std::string_view part) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    const char* const end = text.data() + text.size();
    for (const char* at = text.data(); end - at >= static_cast<ptrdiff_t>(part.size()); ++at) {
        at = static_cast<const char*>(std::memchr(at, part[0], end - at));
        if (at == nullptr || end - at < static_cast<ptrdiff_t>(part.size())) return false;
        size_t k = 1;
        while (k < part.size() && fold(at[k]) == fold(part[k])) ++k;
        if (k == part.size()) return true;
    }
    return false;
}

}  // namespace

std::string CleanChapterText(std::string_view text) {
    const auto& pairs = CleanupPairs();
    std::string cleaned(text);
    for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
        if (MayOccur(cleaned, pairs[k]))
            cleaned = ReplaceAll(cleaned, pairs[k], pairs[k + 1], true);
    }
    for (std::string_view run : {"\r\n\r\n\r\n", "\r\n\r\n"}) {
        if (MayOccur(cleaned, run)) cleaned = ReplaceAll(cleaned, run, "\r\n");
    }
    return cleaned;
}

}  // namespace lorvane

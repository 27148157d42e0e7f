#include "download/chapter_text.h"

#include <array>

#include "text/gbk_text.h"

namespace lorvane {
namespace {

// Replaced text and replacement, alternating. The repeated pairs find nothing left the second
// time; they are kept so the table stays the one the stored books were cleaned with.
const std::array<std::string, 34>& CleanupPairs() {
    static const std::array<std::string, 34> pairs = {
        "&lsquo;", Gbk("‘"), "&rsquo;", Gbk("’"),  "&mdash;", Gbk("—"),  "&hellip;",
        Gbk("…"),  "&quot;", "\"",      "&ldquo;", Gbk("“"),  "&ldquo;", Gbk("“"),
        "&rdquo;", Gbk("”"), "&nbsp;",  " ",       "<p>",     "\r\n",    "</p>",
        "\r\n",    "<br />", "\r\n",    "<br />",  "\r\n",    "<br/>",   "\r\n",
        "</br>",   "\r\n",   "<br>",    "\r\n",    "????",    "    ",
    };
    return pairs;
}

}  // namespace

std::string CleanChapterText(std::string_view text) {
    const auto& pairs = CleanupPairs();
    std::string cleaned(text);
    for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
        const std::string& from = pairs[k];
        // Each replaced text starts with a byte that is no letter ('&', '<' or '?'); where that
        // byte is absent the pass can find nothing, which spares most passes on plain chapters.
        if (cleaned.find(from[0]) == std::string::npos) continue;
        cleaned = ReplaceAll(cleaned, from, pairs[k + 1], true);
    }
    cleaned = ReplaceAll(cleaned, "\r\n\r\n\r\n", "\r\n");
    return ReplaceAll(cleaned, "\r\n\r\n", "\r\n");
}

}  // namespace lorvane

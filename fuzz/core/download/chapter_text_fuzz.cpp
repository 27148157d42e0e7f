// Chapter cleaning gives, for any text, what the cleanup table gives when it is applied the plain
// way: one case-blind replace pass per pair in table order, then the two line-break folds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/download/chapter_text.h"
#include "core/text/gbk_text.h"
#include "fuzz_check.h"

namespace {

using lorvane::Gbk;
using lorvane::ReplaceAll;

std::string CleanedPairByPair(std::string_view text) {
    static const std::string pairs[] = {
        "&lsquo;", Gbk("‘"), "&rsquo;", Gbk("’"),  "&mdash;", Gbk("—"),  "&hellip;",
        Gbk("…"),  "&quot;", "\"",      "&ldquo;", Gbk("“"),  "&ldquo;", Gbk("“"),
        "&rdquo;", Gbk("”"), "&nbsp;",  " ",       "<p>",     "\r\n",    "</p>",
        "\r\n",    "<br />", "\r\n",    "<br />",  "\r\n",    "<br/>",   "\r\n",
        "</br>",   "\r\n",   "<br>",    "\r\n",    "????",    "    ",
    };
    std::string cleaned(text);
    for (size_t k = 0; k < std::size(pairs); k += 2) {
        cleaned = ReplaceAll(cleaned, pairs[k], pairs[k + 1], true);
    }
    cleaned = ReplaceAll(cleaned, "\r\n\r\n\r\n", "\r\n");
    return ReplaceAll(cleaned, "\r\n\r\n", "\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(lorvane::CleanChapterText(text) == CleanedPairByPair(text));
    return 0;
}

// Reading any page as a proposal reads it: the parse's offsets stay within the page and in order,
// a chapter list read from it is one its own pattern finds, and markers proposed from it are page
// text that encloses some of it.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/chapters/chapter_list_fetch.h"
#include "core/matcher/pattern_matcher.h"
#include "core/propose/html_page.h"
#include "core/propose/rule_proposal.h"
#include "core/propose/text_block.h"
#include "core/text/gbk_text.h"
#include "fuzz_check.h"

namespace {

using namespace lorvane;

const std::string kListAddress = "http://www.example.com/book/12/";

void CheckOffsets(const HtmlPage& page) {
    const std::string_view text = page.Text();
    page.Walk([&](const GumboNode& node) {
        if (node.type != GUMBO_NODE_ELEMENT && !IsText(node)) return true;
        const size_t start = page.Start(node);
        FUZZ_CHECK(start <= page.OpenEnd(node));
        FUZZ_CHECK(page.OpenEnd(node) <= page.CloseStart(node));
        FUZZ_CHECK(page.CloseStart(node) <= page.End(node));
        FUZZ_CHECK(page.End(node) <= text.size());
        FUZZ_CHECK(!page.Written(node) || IsText(node) || text[start] == '<');
        return true;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);
    CheckOffsets(HtmlPage(page));

    const ListPageReading reading = ReadListPage(kListAddress, page);
    if (reading.problem.failure == ProposalFailure::kNone) {
        PatternMatcher matcher;
        const DownloadRule& rule = reading.rule;
        const ChapterRowsFound found =
            FindChapterRows(matcher, rule.Field(RuleField::kListPattern), page, kListAddress);
        FUZZ_CHECK(!reading.rows.empty() && found.rows.size() == reading.rows.size());
        FUZZ_CHECK(FindBookTitle(matcher, rule.Field(RuleField::kTitlePattern), page) ==
                   reading.title);
    }

    const MarkerProposal markers = ProposeMarkers({{page, Gbk("第1章")}});
    if (markers.failure == ProposalFailure::kNone) {
        FUZZ_CHECK(ContainsText(page, markers.left) && ContainsText(page, markers.right));
        FUZZ_CHECK(!TextBetween(page, markers.left, markers.right).empty());
    }
    return 0;
}

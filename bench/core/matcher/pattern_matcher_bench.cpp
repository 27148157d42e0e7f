// The chapter-list search over a large list page: Search plus reading every group of every match.
#include <benchmark/benchmark.h>

#include <string>

#include "core/matcher/pattern_matcher.h"
#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// The match count the search must reach: ListPage writes exactly this many "<dd>" links, and
// nothing else on the page starts with "<dd>".
constexpr int kLinks = 10'000;
constexpr size_t kPageBytes = 1'000'000;

// About 1 MB of GBK: 10,000 chapter links among ordinary page text.
std::string ListPage() {
    // Padding only, with no "<dd>" in it, so it adds page bytes without adding matches.
    std::string filler =
        Gbk("<p class=\"intro\">本书简介：少年离家远行，一路风雨，终成一代宗师。</p>\r\n");
    std::string page = Gbk("<html><head><title>书名_作者</title></head><body><dl>\r\n");
    // Numbers run from 100001 to 110000, so every address has the same length.
    for (int i = 1; i <= kLinks; ++i) {
        page += "<dd><a href=\"/book/4321/" + std::to_string(100000 + i) + ".html\">" +
                Gbk("第" + std::to_string(i) + "章 风起云涌") + "</a></dd>\r\n";
    }
    while (page.size() < kPageBytes) page += filler;
    return page + "</dl></body></html>";
}

void BM_ChapterListSearch(benchmark::State& state) {
    const std::string page = ListPage();
    // Group 1 is the link address and group 2 its title; the lazy groups end at the first closing
    // quote and the first "</a>".
    const std::string pattern = "<dd><a href=\"(.*?)\">(.*?)</a></dd>";
    for (auto _ : state) {
        // A new matcher on each pass, so its construction is timed along with the search.
        PatternMatcher matcher;
        if (!matcher.Search(pattern, page) || matcher.MatchCount() != kLinks) {
            state.SkipWithError("wrong match count");
            break;
        }
        size_t bytes = 0;
        // Match and group indices start at 1; summing their sizes reads every group's text.
        for (int i = 1; i <= matcher.MatchCount(); ++i) {
            for (int j = 1; j <= matcher.GroupCount(); ++j) bytes += matcher.GroupText(i, j).size();
        }
        // Keeps the sum in use, so the group reads cannot be dropped.
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["page_bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_ChapterListSearch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lorvane

BENCHMARK_MAIN();

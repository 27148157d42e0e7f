// What a proposal costs besides its fetches, over a chapter list of 10,000 links in 1 MB (the
// newest chapters above it, other books' chapters beside it) and its three chapter pages of 9 KB:
// reading the list page and proposing its patterns, the markers from the chapter pages, and the
// trial of the whole rule; and the HTML parse of the list page alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/propose/html_page.h"
#include "core/propose/rule_proposal.h"
#include "core/text/gbk_text.h"

namespace {

using namespace lorvane;

// The number of rows the proposal must yield, which the check in BM_ProposeRuleFromPages enforces.
constexpr int kChapters = 10000;
const std::string kListAddress = "http://www.example.com/book/1024/";

// Every title has the same suffix, so titles differ only in their number.
std::string Title(int number) {
    return Gbk("第") + std::to_string(number) + Gbk("章 山间的雾气越来越浓");
}

// Relative addresses 500001.html to 510000.html, with the title both in the attribute and as the
// link text.
std::string Link(int number) {
    return "<dd><a href=\"" + std::to_string(500000 + number) + ".html\" title=\"" +
           Title(number) + "\">" + Title(number) + "</a></dd>\n";
}

std::string ListPage() {
    std::string page = Gbk("<html><head><title>书名最新章节_笔下小说网</title></head><body>"
                           "<div id=\"info\"><h1>书名</h1><p>作&nbsp;&nbsp;者：某人</p></div>"
                           "<div id=\"list\"><dl><dt>最新章节</dt>\n");
    // The twelve newest chapters, 10000 down to 9989, come first and repeat links from the main
    // list below. The proposal must still yield exactly kChapters rows.
    for (int number = kChapters; number > kChapters - 12; --number) page += Link(number);
    page += Gbk("<dt>正文</dt>\n");
    for (int number = 1; number <= kChapters; ++number) page += Link(number);
    page += "</dl></div><div class=\"side\"><ul>";
    // Twenty links into other books (/book/2001/ to /book/2020/), all with chapter one's title,
    // beside the list.
    for (int book = 1; book <= 20; ++book) {
        page += "<li><a href=\"/book/" + std::to_string(2000 + book) + "/1.html\">" + Title(1) +
                "</a></li>";
    }
    return page + "</ul></div></body></html>";
}

std::string ChapterPage(int number) {
    std::string body;
    // Paragraphs are added until the body reaches at least 9000 bytes, and each one names its
    // chapter number.
    while (body.size() < 9000) {
        body += "&nbsp;&nbsp;&nbsp;&nbsp;" + Gbk("第") + std::to_string(number) +
                Gbk("章里，天色渐渐暗了下来，他沿着石阶一步一步往上走，心里想着师父说过的话。") +
                "<br /><br />\n";
    }
    // Title heading, a link to the previous chapter, then the content div with a script at its
    // end.
    return "<html><body><div class=\"bookname\"><h1>" + Title(number) +
           Gbk("</h1><a href=\"1.html\">上一章</a></div><div id=\"content\">") + body +
           "<script>read();</script></div></body></html>";
}

// The list page and three chapter pages: the first, the middle one (5001) and the last.
struct Book {
    std::string list = ListPage();
    std::vector<std::string> chapters = {ChapterPage(1), ChapterPage(kChapters / 2 + 1),
                                         ChapterPage(kChapters)};
};

// Built once, on the first call, and shared by all three benchmarks, so building the pages is
// never timed.
const Book& TheBook() {
    static const Book book;
    return book;
}

void BM_ProposeRuleFromPages(benchmark::State& state) {
    const Book& book = TheBook();
    for (auto _ : state) {
        // The reading feeds CompleteProposal, so each pass times both calls.
        const ListPageReading reading = ReadListPage(kListAddress, book.list);
        RuleProposal proposal = CompleteProposal(kListAddress, book.list, reading, book.chapters);
        if (!proposal.Offered() || proposal.rows.size() != kChapters) {
            state.SkipWithError("the proposal failed");
            // Leaves the loop after the first failure instead of repeating it.
            break;
        }
        benchmark::DoNotOptimize(proposal);
    }
    state.counters["list_bytes"] = static_cast<double>(book.list.size());
}
BENCHMARK(BM_ProposeRuleFromPages)->Unit(benchmark::kMillisecond);

void BM_ReadListPage(benchmark::State& state) {
    const Book& book = TheBook();
    for (auto _ : state) benchmark::DoNotOptimize(ReadListPage(kListAddress, book.list));
}
BENCHMARK(BM_ReadListPage)->Unit(benchmark::kMillisecond);

void BM_ParseListPage(benchmark::State& state) {
    const Book& book = TheBook();
    for (auto _ : state) {
        // Each pass builds the parse anew and reads its root.
        const HtmlPage page(book.list);
        benchmark::DoNotOptimize(page.Root());
    }
}
BENCHMARK(BM_ParseListPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

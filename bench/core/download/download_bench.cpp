// The cleaning of one chapter body, and the checks a run makes of every chapter text it saves.
#include <benchmark/benchmark.h>

#include <string>

#include "core/download/chapter_checks.h"
#include "core/download/chapter_text.h"
#include "core/text/gbk_text.h"

namespace {

using namespace lorvane;

// A plain chapter body: paragraphs of GBK text behind "&nbsp;" runs, each ended by two "<br />".
std::string ChapterBody(size_t bytes) {
    const std::string paragraph =
        "&nbsp;&nbsp;&nbsp;&nbsp;" +
        Gbk("天色渐渐暗了下来，山间的雾气越来越浓，他沿着石阶一步一步往上走，心里想着师父临行前说过"
            "的话，不知不觉已到了半山腰的小亭子里。") +
        "<br /><br />\n";
    std::string body;
    while (body.size() < bytes) body += paragraph;
    return body;
}

// A body dense with markup, as real sites write it (and as bench/core/download/site_bench.sh
// serves it): indents of "&nbsp;" runs or full-width blanks, quotes and dashes as entities, and
// line-break tags in every spelling.
std::string DenseChapterBody(size_t bytes) {
    const std::string paragraphs[] = {
        "&nbsp;&nbsp;&nbsp;&nbsp;" + Gbk("天色渐渐暗了下来，山间的雾气越来越浓") +
            "&hellip;&hellip;" + Gbk("心里想着师父临行前说过的话") + "&mdash;&mdash;" +
            Gbk("亭中那人头也不回") + "<br /><br />\n",
        "&nbsp;&nbsp;&nbsp;&nbsp;&ldquo;" + Gbk("你终于来了") + "&rdquo;" +
            Gbk("声音却清清楚楚地传了过来") + "&lsquo;" + Gbk("我等了你三天") +
            "&rsquo;<br/><br/>\n",
        Gbk("　　“你终于来了”不知不觉已到了半山腰的小亭子里") + "&nbsp;" + Gbk("我等了你三天") +
            "&hellip;<BR><BR>\n",
        "&nbsp;&nbsp;&nbsp;&nbsp;" + Gbk("他沿着石阶一步一步往上走") + "&ldquo;" +
            Gbk("我等了你三天") + "&rdquo;&mdash;" + Gbk("心里想着师父临行前说过的话") +
            "<Br /><bR />\n",
    };
    std::string body;
    for (size_t k = 0; body.size() < bytes; ++k) body += paragraphs[k % std::size(paragraphs)];
    return body;
}

// Arguments: body bytes, and 1 for a dense body.
void BM_CleanChapterText(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    const std::string text =
        Gbk("第一章\r\n") + (state.range(1) != 0 ? DenseChapterBody(bytes) : ChapterBody(bytes));
    for (auto _ : state) benchmark::DoNotOptimize(CleanChapterText(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CleanChapterText)->ArgsProduct({{3000, 9000}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The checks every chapter page passes before it is saved: its length and phrases, and its text
// against those of the chapters saved before it.
void BM_ChapterChecks(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    std::vector<std::string> bodies;
    for (int chapter = 0; chapter < 1000; ++chapter) {
        bodies.push_back(Gbk("第") + std::to_string(chapter) + Gbk("章") + ChapterBody(bytes));
    }
    const std::vector<std::string> phrases = DefaultBlockPhrases();
    int64_t checked = 0;
    for (auto _ : state) {
        SeenTexts seen;
        for (size_t chapter = 0; chapter < bodies.size(); ++chapter) {
            benchmark::DoNotOptimize(CheckChapterBody(bodies[chapter], phrases, 0));
            benchmark::DoNotOptimize(seen.ClaimText(
                bodies[chapter], "/c/" + std::to_string(chapter), static_cast<int>(chapter)));
        }
        checked += static_cast<int64_t>(bodies.size());
    }
    state.SetItemsProcessed(checked);
}
BENCHMARK(BM_ChapterChecks)->Arg(3000)->Arg(9000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

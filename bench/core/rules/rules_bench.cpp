// The rule file is parsed afresh on every keystroke in the address box and in the rule window, so
// a lookup over a generous rule file and a rewrite must stay far below what a person notices.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/files/file_io.h"
#include "core/rules/rule_document.h"
#include "core/rules/rule_file.h"
#include "core/text/gbk_text.h"
#include "core/web/address.h"
#include "support/work_dir.h"

namespace lorvane {
namespace {

// The shipped rules repeated under new names and hosts until the file holds `count` rules.
std::string RuleFileOf(size_t count) {
    RuleDocument document = *ParseRuleDocument(DefaultRuleText());
    std::vector<RuleElement> shipped = document.topLevel[0].children;
    std::vector<RuleElement>& rules = document.topLevel[0].children;
    rules.clear();
    for (size_t n = 0; n < count; ++n) {
        RuleElement rule = shipped[n % shipped.size()];
        rule.name += std::to_string(n);
        *rule.Attribute(RuleFieldName(RuleField::kAddress)) =
            "https://www.site" + std::to_string(n) + ".com/";
        rules.push_back(std::move(rule));
    }
    return WriteRuleDocument(document);
}

// Enough shipped-size rules for a file of at least 10 MB.
size_t TenMegabyteRuleCount() {
    return 10 * 1024 * 1024 / (DefaultRuleText().size() / 20) + 1;
}

// A rule file of its own, in a scratch folder.
class RuleFolder {
  public:
    explicit RuleFolder(std::string_view content) { WriteFileAtomically(file(), content); }
    std::filesystem::path file() const { return dir_.Path() / "下载配置.xml"; }

  private:
    testing::TemporaryWorkDir dir_;
};

// The lookup behind every change of the address: the last rule matches, so every site is compared.
void BM_FindRuleForAddress200(benchmark::State& state) {
    RuleFolder folder(RuleFileOf(200));
    const std::string site = SiteOfAddress("https://www.site199.com/book/1/");
    for (auto _ : state) {
        int position = FindRuleForAddress(site, folder.file());
        if (position != 199) state.SkipWithError("wrong rule");
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_FindRuleForAddress200)->Unit(benchmark::kMillisecond);

// One keystroke in the rule window: parse, change one field, write the file anew.
void BM_UpdateRuleShipped(benchmark::State& state) {
    RuleFolder folder(DefaultRuleText());
    RuleChange change;
    int keystroke = 0;
    for (auto _ : state) {
        change.fields[static_cast<int>(RuleField::kContentLeft)] =
            "<div id=\"" + std::to_string(++keystroke) + "\">";
        if (!UpdateRule(20, change, folder.file())) state.SkipWithError("not written");
    }
}
BENCHMARK(BM_UpdateRuleShipped)->Unit(benchmark::kMillisecond);

void BM_ParseTenMegabytes(benchmark::State& state) {
    const std::string text = RuleFileOf(TenMegabyteRuleCount());
    for (auto _ : state) {
        std::optional<RuleDocument> document = ParseRuleDocument(text);
        if (!document) state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["megabytes"] = static_cast<double>(text.size()) / (1024 * 1024);
}
BENCHMARK(BM_ParseTenMegabytes)->Unit(benchmark::kMillisecond);

// Reading the names of a 10 MB file from disk, as the rule window does at start.
void BM_ListRuleNamesTenMegabytes(benchmark::State& state) {
    RuleFolder folder(RuleFileOf(TenMegabyteRuleCount()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ListRuleNames(folder.file()));
    }
}
BENCHMARK(BM_ListRuleNamesTenMegabytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lorvane

BENCHMARK_MAIN();

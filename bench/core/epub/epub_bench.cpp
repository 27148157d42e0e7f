// The EPUB of a book of saved chapters, from the chapter files on disk to the renamed archive.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "chapter_files.h"
#include "core/epub/epub_writer.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/work_dir.h"

namespace {

using namespace lorvane;
using bench::ChapterFile;

void BM_WriteEpub(benchmark::State& state) {
    const int chapters = static_cast<int>(state.range(0));
    testing::TemporaryWorkDir dir;
    std::filesystem::create_directory("book");
    EpubBook book{Gbk("书名"), Gbk("作者"), {}};
    int64_t bytes = 0;
    for (int number = 1; number <= chapters; ++number) {
        const std::string text = ChapterFile(number, static_cast<size_t>(state.range(1)));
        const std::filesystem::path file = "book/" + std::to_string(number) + ".txt";
        WriteFileAtomically(file, text);
        book.chapters.push_back({file, ""});
        bytes += static_cast<int64_t>(text.size());
    }
    for (auto _ : state) {
        if (!WriteEpub("book.epub", book)) state.SkipWithError("the EPUB was not written");
    }
    state.counters["epub_bytes"] = static_cast<double>(std::filesystem::file_size("book.epub"));
    state.SetItemsProcessed(state.iterations() * chapters);
    state.SetBytesProcessed(state.iterations() * bytes);
}
// The two books of the whole-run benchmark: 2,000 chapters of 9 KB and 10,000 of 3 KB.
BENCHMARK(BM_WriteEpub)->Args({2000, 9000})->Args({10000, 3000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

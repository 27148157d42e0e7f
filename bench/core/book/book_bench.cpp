// The book merge over thousands of saved chapters, and the book's index as a run keeps it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/book/book_files.h"
#include "core/book/book_index.h"
#include "core/book/book_merge.h"
#include "core/book/book_update.h"
#include "core/chapters/chapter_table.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/work_dir.h"

namespace {

using namespace lorvane;

// A saved chapter file: its title line, then indented paragraphs, as a download writes them.
std::string ChapterText(size_t bytes) {
    const std::string paragraph =
        Gbk("　　天色渐渐暗了下来，山间的雾气越来越浓，他沿着石阶一步一步往上走，心里想着师父临行前"
            "说过的话，不知不觉已到了半山腰的小亭子里。\r\n");
    std::string text = Gbk("第一章\r\n");
    while (text.size() < bytes) text += paragraph;
    return text;
}

void BM_MergeBook(benchmark::State& state) {
    const int chapters = static_cast<int>(state.range(0));
    testing::TemporaryWorkDir dir;
    const std::string title = Gbk("书名");
    std::filesystem::create_directory(BookFolderPath(title));
    const std::string chapter = ChapterText(static_cast<size_t>(state.range(1)));
    std::vector<ChapterRow> rows(chapters);
    for (int index = 0; index < chapters; ++index) {
        WriteFileAtomically(ChapterFilePath(title, index), chapter);
        rows[index].status = RowStatus::kDone;
    }
    ChapterTable table;
    table.SetRows(rows);
    for (auto _ : state) {
        if (!MergeBook(table, PlainBookPaths(title, Gbk("作者"))))
            state.SkipWithError("merge failed");
    }
    state.SetItemsProcessed(state.iterations() * chapters);
    state.SetBytesProcessed(state.iterations() * chapters * static_cast<int64_t>(chapter.size()));
}
// The two books of the whole-run benchmark: 2,000 chapters of 9 KB and 10,000 of 3 KB.
BENCHMARK(BM_MergeBook)->Args({2000, 9000})->Args({10000, 3000})->Unit(benchmark::kMillisecond);

// The book's index as a run keeps it: every chapter recorded, then the whole index written.
void BM_BookIndex(benchmark::State& state) {
    testing::TemporaryWorkDir dir;
    const int chapters = static_cast<int>(state.range(0));
    std::filesystem::create_directory("book");
    for (auto _ : state) {
        BookIndexKeeper keeper(
            "book", {{"http://novels.example/book/12/", Gbk("书名"), Gbk("作者")}, {}}, chapters);
        for (int number = 1; number <= chapters; ++number) {
            const std::string address =
                "http://novels.example/book/12/" + std::to_string(1000000 + number) + ".html";
            keeper.BeforeWrite(number, address);
            keeper.Saved(number,
                         {address, Gbk("第") + std::to_string(number) + Gbk("章 风起云涌"), 9000});
        }
        if (!keeper.Save()) state.SkipWithError("index not written");
    }
    state.SetItemsProcessed(state.iterations() * chapters);
}
BENCHMARK(BM_BookIndex)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A saved book whose list is fetched again unchanged: every chapter file is checked against the
// index (its size and title line) and its row marked saved.
void BM_PrepareSavedBook(benchmark::State& state) {
    testing::TemporaryWorkDir dir;
    const int chapters = static_cast<int>(state.range(0));
    const BookIdentity book{"http://novels.example/book/12/", Gbk("书名"), Gbk("作者")};
    const std::string text = ChapterText(3000);
    const std::string title = text.substr(0, text.find("\r\n"));
    std::vector<ChapterRow> rows(chapters);
    BookIndex index{book, {}};
    std::filesystem::create_directory(BookFolderPath(book.title));
    for (int row = 0; row < chapters; ++row) {
        rows[row].address = std::to_string(1000000 + row) + ".html";
        rows[row].title = title;
        WriteFileAtomically(ChapterFilePath(book.title, row), text);
        index.chapters[row + 1] = {book.listAddress + rows[row].address, title, text.size()};
    }
    WriteBookIndex(BookFolderPath(book.title), index);
    auto sameTitle = [](std::string_view line) { return std::string(line); };
    for (auto _ : state) {
        ChapterTable table;
        table.SetRows(rows);
        if (PrepareBook(book, table, book.listAddress, false, sameTitle).saved != chapters) {
            state.SkipWithError("rows not marked saved");
        }
    }
    state.SetItemsProcessed(state.iterations() * chapters);
}
BENCHMARK(BM_PrepareSavedBook)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

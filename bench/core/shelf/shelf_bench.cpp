// The bookshelf with hundreds of books: listing them from their indexes, as the window does each
// time it shows the shelf, and checking them for new chapters, as `--update-all --check` does,
// against sites on 127.0.0.1 (the sites' serving and the fetches are in the process's CPU time).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/book/book_files.h"
#include "core/book/book_index.h"
#include "core/files/file_io.h"
#include "core/pool/worker_pool.h"
#include "core/rules/rule_file.h"
#include "core/shelf/shelf_books.h"
#include "core/shelf/shelf_run.h"
#include "core/text/gbk_text.h"
#include "support/rule_test_support.h"
#include "support/test_site.h"
#include "support/work_dir.h"

namespace {

using namespace lorvane;

constexpr int kChapters = 1000;  // per book, a serialised book a year or two old

std::string ChapterAddress(const std::string& listFolder, int number) {
    return listFolder + std::to_string(number) + ".html";
}

std::string ChapterFileText() {
    std::string text = Gbk("第一章\r\n");
    for (int line = 0; line < 40; ++line) {
        text += Gbk("　　天色渐渐暗了下来，山间的雾气越来越浓。\r\n");
    }
    return text;
}

// A book folder as a download leaves it: its index and a chapter file per row, hard links to one
// file beside the folder, so that hundreds of thousands cost no room (and stay below the file
// system's limit of links to one file).
void WriteBookFolder(const std::filesystem::path& folder, const BookIdentity& book,
                     const std::string& listFolder) {
    std::filesystem::create_directory(folder);
    const std::filesystem::path chapterFile = folder.string() + ".chapter";
    WriteFileAtomically(chapterFile, ChapterFileText());
    BookIndex index{book, {}};
    const auto size = std::filesystem::file_size(chapterFile);
    for (int number = 1; number <= kChapters; ++number) {
        index.chapters[number] = {ChapterAddress(listFolder, number),
                                  Gbk("第") + std::to_string(number) + Gbk("章"), size};
        std::filesystem::create_hard_link(chapterFile, folder / (std::to_string(number) + ".txt"));
    }
    WriteBookIndex(folder, index);
}

void BM_ReadShelfBooks(benchmark::State& state) {
    lorvane::testing::TemporaryWorkDir dir;
    const int books = static_cast<int>(state.range(0));
    for (int book = 0; book < books; ++book) {
        const std::string listFolder =
            "http://site" + std::to_string(book % 20) + ".example/b" + std::to_string(book) + "/";
        const std::string title = Gbk("书名") + std::to_string(book);
        WriteBookFolder(BookFolderPath(title), {listFolder + "index.html", title, Gbk("作者")},
                        listFolder);
    }
    EnsureRuleFile();
    const std::vector<DownloadRule> rules = ReadAllRules().value();
    for (auto _ : state) {
        const std::vector<ShelfBook> shelf = ReadShelfBooks(".", rules);
        if (static_cast<int>(shelf.size()) != books) state.SkipWithError("books missing");
        benchmark::DoNotOptimize(shelf.data());
    }
    state.SetItemsProcessed(state.iterations() * books);
}
BENCHMARK(BM_ReadShelfBooks)->Arg(500)->Unit(benchmark::kMillisecond);

// `--update-all --check` over 200 books on 20 sites, five new chapters each.
void BM_CheckShelf(benchmark::State& state) {
    constexpr int kSites = 20;
    constexpr int kBooksPerSite = 10;
    lorvane::testing::TemporaryWorkDir dir;
    std::vector<std::unique_ptr<lorvane::testing::TestSite>> sites;
    for (int site = 0; site < kSites; ++site) {
        sites.push_back(std::make_unique<lorvane::testing::TestSite>());
        for (int book = 0; book < kBooksPerSite; ++book) {
            const std::string path = "/b" + std::to_string(book) + "/";
            const std::string title =
                Gbk("书名") + std::to_string(site) + "-" + std::to_string(book);
            std::string list = "<html><h1>" + title + Gbk("</h1><p>作者：某人</p><dl>\n");
            for (int number = 1; number <= kChapters + 5; ++number) {
                list += "<dd><a href=\"" + std::to_string(number) + ".html\">" + Gbk("第") +
                        std::to_string(number) + Gbk("章") + "</a></dd>\n";
            }
            sites.back()->Serve(path + "index.html", lorvane::testing::Page(list + "</dl></html>"));
            const std::string listFolder = sites.back()->Address(path);
            WriteBookFolder(BookFolderPath(title), {listFolder + "index.html", title, Gbk("某人")},
                            listFolder);
        }
    }
    EnsureRuleFile();
    AddRule(LoopbackSiteRule(sites.front()->Root()));
    WorkerPool pool;
    for (auto _ : state) {
        ShelfRequest request;
        request.books = ReadShelfBooks(".", ReadAllRules().value());
        const std::vector<ShelfBookReport> reports = RunShelf(pool, request);
        for (const ShelfBookReport& report : reports) {
            if (report.state != ShelfBookState::kChecked || report.comparison.newChapters != 5) {
                state.SkipWithError("a book was not checked");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSites * kBooksPerSite);
}
BENCHMARK(BM_CheckShelf)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

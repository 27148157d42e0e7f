// Peak memory and time of writing the EPUB of a long book: CHAPTERS chapter files of about BYTES
// bytes each are saved first, then written as one EPUB. Prints the process's peak resident memory
// before and after the write, which shows what the write itself adds.
//
//   epub_memory_bench [CHAPTERS=50000] [BYTES=3000]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "chapter_files.h"
#include "core/epub/epub_writer.h"
#include "core/files/file_io.h"
#include "core/text/gbk_text.h"
#include "support/work_dir.h"

namespace {

long PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lorvane;
    const int chapters = argc > 1 ? std::stoi(argv[1]) : 50000;
    const size_t bytes = argc > 2 ? std::stoul(argv[2]) : 3000;

    testing::TemporaryWorkDir dir;
    std::filesystem::create_directory("book");
    EpubBook book{Gbk("书名"), Gbk("作者"), {}};
    for (int number = 1; number <= chapters; ++number) {
        const std::filesystem::path file = "book/" + std::to_string(number) + ".txt";
        WriteFileAtomically(file, bench::ChapterFile(number, bytes));
        book.chapters.push_back({file, ""});
    }
    std::printf("%d chapters of about %zu bytes\n", chapters, bytes);
    std::printf("peak RSS before the write: %ld MiB\n", PeakResidentMiB());

    const auto start = std::chrono::steady_clock::now();
    const bool written = WriteEpub("book.epub", book);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!written) {
        std::fprintf(stderr, "the EPUB was not written\n");
        return 1;
    }
    std::printf("EPUB of %ju bytes written in %.2f s\n",
                static_cast<uintmax_t>(std::filesystem::file_size("book.epub")), seconds);
    std::printf("peak RSS after the write:  %ld MiB\n", PeakResidentMiB());
    return 0;
}

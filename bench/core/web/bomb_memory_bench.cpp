// Peak memory of twenty threads fetching hostile pages at once, each page the way the chapter
// download takes it (PageFetch with its header block, then DecodePageText). A loopback server in
// this process serves a "gzip bomb": a UTF-8 chapter followed by spaces, 1 GiB once inflated,
// about 1 MB as sent. The same threads first fetch ordinary gzip chapters, for reference. Prints
// the process's peak resident memory after each round.
//
//   bomb_memory_bench [INFLATED_MIB=1024] [PAGES_PER_THREAD=5]
#include <httplib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/web/body_decoding.h"
#include "core/web/page_fetch.h"
#include "support/eventually.h"
#include "support/gzip_bytes.h"

namespace {

constexpr int kThreads = 20;

const std::string kChapterStart = "<div id=\"content\">";
const std::string kChapterLine =
    "\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0 "  // "第一章 少年离家远行" in UTF-8
    "\xE5\xB0\x91\xE5\xB9\xB4\xE7\xA6\xBB\xE5\xAE\xB6\xE8\xBF\x9C\xE8\xA1\x8C<br/>\r\n";

std::string Chapter() {
    std::string chapter = kChapterStart;
    while (chapter.size() < 8000) chapter += kChapterLine;
    return chapter + "</div>";
}

long PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

struct Round {
    int pages = 0;
    int cut = 0;
    int wrong = 0;
    double seconds = 0;
};

Round FetchFromAllThreads(const std::string& address, int pagesPerThread,
                          const std::string& chapterStart) {
    std::atomic<int> pages{0}, cut{0}, wrong{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < pagesPerThread; ++i) {
                std::string headers;
                bool bodyCut = false;
                bool inflationCut = false;
                lorvane::FetchOptions options;
                options.responseHeaders = &headers;
                options.bodyCut = &bodyCut;
                std::string body = lorvane::PageFetch(address, options);
                std::string text = lorvane::DecodePageText(body, headers, &inflationCut);
                ++pages;
                if (bodyCut || inflationCut) ++cut;
                if (text.compare(0, chapterStart.size(), chapterStart) != 0) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {pages, cut, wrong, seconds};
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t inflatedMiB = argc > 1 ? std::stoul(argv[1]) : 1024;
    int pagesPerThread = argc > 2 ? std::stoi(argv[2]) : 5;

    const std::string chapter = Chapter();
    const std::string plain = lorvane::testing::GzipBytes(chapter);
    const std::string bomb =
        lorvane::testing::GzipWithFill(chapter, (inflatedMiB << 20) - chapter.size());

    httplib::Server server;
    auto serve = [](const std::string& gz) {
        return [&gz](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Encoding", "gzip");
            // Sent from the one copy, so that the server adds no memory per request.
            response.set_content_provider(
                gz.size(), "text/html; charset=utf-8",
                [&gz](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return sink.write(gz.data() + offset, std::min<std::size_t>(length, 65536));
                });
        };
    };
    server.Get("/plain", serve(plain));
    server.Get("/bomb", serve(bomb));
    server.new_task_queue = [] { return new httplib::ThreadPool(kThreads + 4); };
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    lorvane::testing::Eventually([&] { return server.is_running(); });
    std::string base = "http://127.0.0.1:" + std::to_string(port);

    const std::string chapterStart = lorvane::Utf8ToAnsi(kChapterStart + kChapterLine);
    std::printf("bomb: %zu bytes sent, %zu MiB inflated; cap %zu MiB; %d threads x %d pages\n",
                bomb.size(), inflatedMiB, lorvane::kMaxBodyBytes >> 20, kThreads, pagesPerThread);
    std::printf("%-18s %6s %5s %6s %8s %14s\n", "round", "pages", "cut", "wrong", "seconds",
                "peak RSS MiB");
    std::printf("%-18s %6s %5s %6s %8s %14ld\n", "before fetching", "", "", "", "",
                PeakResidentMiB());
    for (const char* path : {"/plain", "/bomb"}) {
        Round round = FetchFromAllThreads(base + path, pagesPerThread, chapterStart);
        std::printf("%-18s %6d %5d %6d %8.2f %14ld\n", path + 1, round.pages, round.cut,
                    round.wrong, round.seconds, PeakResidentMiB());
    }
    server.stop();
    listener.join();
    return 0;
}

// Fetches every address of a list with a number of threads at once, each page the way the chapter
// download takes it: PageFetch with its header block, then DecodePageText. Prints pages per second.
//
//   fetch_bench ADDRESS_LIST [THREADS=20]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/web/body_decoding.h"
#include "core/web/page_fetch.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ADDRESS_LIST [THREADS]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> addresses;
    std::ifstream list(argv[1]);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) addresses.push_back(line);
    }
    int threadCount = argc > 2 ? std::stoi(argv[2]) : 20;

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed{0};
    std::atomic<std::size_t> textBytes{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < addresses.size(); i = next++) {
                std::string headers;
                lorvane::FetchOptions options;
                options.responseHeaders = &headers;
                std::string body = lorvane::PageFetch(addresses[i], options);
                std::string text = lorvane::DecodePageText(body, headers);
                if (text.empty()) ++failed;
                textBytes += text.size();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu pages, %zu failed, %zu text bytes, %.3f s, %.0f pages/s\n", addresses.size(),
                failed.load(), textBytes.load(), seconds, addresses.size() / seconds);
    return failed == 0 ? 0 : 1;
}

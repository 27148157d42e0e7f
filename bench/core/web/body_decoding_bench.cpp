// Decoding one fetched chapter page of about 9 KB: UTF-8, GBK and gzip-compressed UTF-8.
#include <benchmark/benchmark.h>

#include <string>

#include "core/text/gbk_text.h"
#include "core/web/body_decoding.h"
#include "support/gzip_bytes.h"

namespace {

// The content type names no charset, so the headers themselves carry no encoding.
const std::string kPlainHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
// Marks the body as gzip and carries no content type.
const std::string kGzipHeaders = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n";

// UTF-8 text from the source literal with a UTF-8 meta tag, repeated until the page holds at least
// 9000 bytes.
std::string Utf8Page() {
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body><div id=\"content\">";
    while (page.size() < 9000) {
        page +=
            "&nbsp;&nbsp;天色渐渐暗了下来，山间的雾气越来越浓，他沿着石阶往上走。<br /><br />\n";
    }
    return page + "</div></body></html>";
}

void DecodeUtf8Page(benchmark::State& state) {
    const std::string page = Utf8Page();
    for (auto _ : state) benchmark::DoNotOptimize(lorvane::DecodePageText(page, kPlainHeaders));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(DecodeUtf8Page);

void DecodeGbkPage(benchmark::State& state) {
    // The same page converted to GBK bytes; its ASCII meta tag, which still reads utf-8, is left
    // unchanged.
    const std::string page = lorvane::Utf8ToGbk(Utf8Page());
    for (auto _ : state) benchmark::DoNotOptimize(lorvane::DecodePageText(page, kPlainHeaders));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(DecodeGbkPage);

void DecodeGzipUtf8Page(benchmark::State& state) {
    const std::string page = Utf8Page();
    // Compressed once, outside the loop, so each pass times only the decoding.
    const std::string gz = lorvane::testing::GzipBytes(page);
    for (auto _ : state) benchmark::DoNotOptimize(lorvane::DecodePageText(gz, kGzipHeaders));
    // Counts the inflated page size, not the compressed size, so the throughput compares with the
    // two plain pages.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(DecodeGzipUtf8Page);

}  // namespace

BENCHMARK_MAIN();

// Decoding fetched bodies: any bytes, labelled gzip or not, give a page text without a zero byte
// and never more than the body cap; a gzip stream made from the input inflates back to it, one cut
// short gives a start of it, and one that inflates past the cap gives exactly its first
// kMaxBodyBytes bytes and says it was cut.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/web/body_decoding.h"
#include "core/web/page_fetch.h"
#include "fuzz_check.h"
#include "support/gzip_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lorvane;
    FuzzedDataProvider input(data, size);
    const bool labelledGzip = input.ConsumeBool();
    // Inflating past the cap takes milliseconds: one input in sixteen does.
    const bool pastTheCap = input.ConsumeIntegralInRange(0, 15) == 0;
    const size_t damageAt = input.ConsumeIntegral<uint16_t>();
    const std::string body = input.ConsumeRemainingBytesAsString();

    const std::string headers = labelledGzip ? "HTTP/1.1 200 OK\r\nContent-Encoding: GZip\r\n\r\n"
                                             : "HTTP/1.1 200 OK\r\n\r\n";
    const std::string text = DecodePageText(body, headers);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(GunzipBody(body).size() <= kMaxBodyBytes);
    if (!labelledGzip && !IsUtf8(body)) FUZZ_CHECK(text == body.substr(0, body.find('\0')));

    const std::string gzip = testing::GzipBytes(body);
    bool cut = true;
    FUZZ_CHECK(GunzipBody(gzip, &cut) == body && !cut);
    FUZZ_CHECK(GunzipBody(gzip + gzip) == body + body);
    const std::string start = GunzipBody(gzip.substr(0, damageAt % (gzip.size() + 1)));
    FUZZ_CHECK(body.compare(0, start.size(), start) == 0 && start.size() <= body.size());

    if (pastTheCap && !body.empty()) {
        // Members of one piece of some 64 KiB each: quick to make, and past the cap together.
        std::string piece = body;
        while (piece.size() < 65536) piece += piece;
        const std::string member = testing::GzipBytes(piece);
        std::string bomb;
        std::string whole;
        while (whole.size() <= kMaxBodyBytes) {
            bomb += member;
            whole += piece;
        }
        FUZZ_CHECK(GunzipBody(bomb, &cut) == std::string_view(whole).substr(0, kMaxBodyBytes) &&
                   cut);
    }
    return 0;
}

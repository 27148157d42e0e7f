#include "core/web/body_decoding.h"

#include <zlib.h>

#include <algorithm>

#include "core/text/gbk_text.h"
#include "core/web/page_fetch.h"

namespace lorvane {

std::string DecodePageText(std::string_view body, std::string_view responseHeaders) {
    std::string inflated;
    if (ContainsText(responseHeaders, "Content-Encoding: gzip", true)) {
        EnsureGzipLibrary();
        inflated = GunzipBody(body);
        body = inflated;
    }
    std::string text = TextUpToZero(body);
    // The byte test looks at the whole body, also behind a zero byte.
    if (IsUtf8(body)) text = Utf8ToAnsi(text);
    return text;
}

std::string GunzipBody(std::string_view body) {
    constexpr std::size_t kWindow = 8192;
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};  // gzip framing only
    std::string result;
    unsigned char produced[kWindow];
    std::size_t position = 0;
    while (true) {
        std::size_t window = std::min(kWindow, body.size() - position);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + position));
        stream.avail_in = static_cast<uInt>(window);
        stream.next_out = produced;
        stream.avail_out = kWindow;
        int status = inflate(&stream, Z_NO_FLUSH);
        std::size_t consumed = window - stream.avail_in;
        std::size_t made = kWindow - stream.avail_out;
        if (result.size() + made > kMaxBodyBytes) {
            result = std::string();  // a "gzip bomb": fail rather than exhaust memory
            break;
        }
        result.append(reinterpret_cast<const char*>(produced), made);
        position += consumed;
        if (status == Z_STREAM_END) {
            // Members written one after another make one body.
            if (position >= body.size() || inflateReset(&stream) != Z_OK) break;
            continue;
        }
        // Damaged data, or a decoder that can go no further, ends it with what came so far.
        if (status != Z_OK || (consumed == 0 && made == 0)) break;
    }
    inflateEnd(&stream);
    return result;
}

bool IsUtf8(std::string_view bytes) {
    auto continuation = [&bytes](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80;
    };
    std::size_t plain = 0;
    std::size_t at = 0;
    const std::size_t length = bytes.size();
    while (at < length) {
        unsigned char lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            ++plain;
            at += 1;
        } else if (at + 1 < length && (lead & 0xE0) == 0xC0 && continuation(at + 1)) {
            at += 2;
        } else if (at + 2 < length && (lead & 0xF0) == 0xE0 && continuation(at + 1) &&
                   continuation(at + 2)) {
            at += 3;
        } else {
            return false;
        }
    }
    return plain != length;
}

std::string Utf8ToAnsi(std::string_view text) {
    return Utf8ToGbk(text);
}

bool DeclaresUtf8(std::string_view text) {
    return ContainsText(text, "charset=utf-8", true) || ContainsText(text, "charset=\"utf-8", true);
}

}  // namespace lorvane

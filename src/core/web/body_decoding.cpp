#include "core/web/body_decoding.h"

#include <zlib.h>

#include <algorithm>

#include "core/text/gbk_text.h"
#include "core/web/page_fetch.h"

namespace lorvane {
namespace {

// The size a gzip body declares in its last four bytes (that of its last member, modulo 4 GiB).
std::size_t DeclaredInflatedSize(std::string_view body) {
    if (body.size() < 18) return 0;  // shorter than a gzip header and trailer
    std::size_t size = 0;
    for (std::size_t i = 1; i <= 4; ++i) {
        size = (size << 8) | static_cast<unsigned char>(body[body.size() - i]);
    }
    return size;
}

// Whether the response's Content-Type declares UTF-8. Browsers read such a page as UTF-8 whatever
// its bytes, so a site whose pages read right in a browser sends UTF-8 when it says so.
bool DeclaredUtf8(std::string_view responseHeaders) {
    const std::string lower = AsciiLower(responseHeaders);
    const std::size_t at = lower.find("\r\ncontent-type:");
    if (at == std::string::npos) return false;
    return DeclaresUtf8(std::string_view(lower).substr(at, lower.find("\r\n", at + 2) - at));
}

}  // namespace

std::string DecodePageText(std::string_view body, std::string_view responseHeaders,
                           bool* inflationCut, std::size_t maxBytes) {
    if (inflationCut) *inflationCut = false;
    // Copies are few, as twenty pages may be decoded at once: an inflated body becomes the text in
    // place, and a UTF-8 body is converted straight from the fetched bytes. A page declared UTF-8
    // is converted even where stray bytes fail the byte test: they become "?", not the page.
    const bool declaredUtf8 = DeclaredUtf8(responseHeaders);
    if (ContainsText(responseHeaders, "Content-Encoding: gzip", true)) {
        EnsureGzipLibrary();
        std::string inflated = GunzipBody(body, inflationCut, maxBytes);
        // The byte test looks at the whole body, behind a zero too.
        bool utf8 = declaredUtf8 || IsUtf8(inflated);
        inflated.resize(std::min(inflated.find('\0'), inflated.size()));
        if (utf8) return Utf8ToAnsi(inflated);
        return inflated;
    }
    std::string_view text = body.substr(0, body.find('\0'));
    return declaredUtf8 || IsUtf8(body) ? Utf8ToAnsi(text) : std::string(text);
}

std::string GunzipBody(std::string_view body, bool* cut, std::size_t maxBytes) {
    constexpr std::size_t kWindow = 8192;
    if (cut) *cut = false;
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};  // gzip framing only
    std::string result;
    result.reserve(std::min(DeclaredInflatedSize(body), maxBytes));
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
        // A "gzip bomb" keeps its first part, as a page past the cap does.
        std::size_t room = maxBytes - result.size();
        result.append(reinterpret_cast<const char*>(produced), std::min(made, room));
        if (made > room) {
            if (cut) *cut = true;
            break;
        }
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
        } else if (at + 3 < length && (lead & 0xF8) == 0xF0 && continuation(at + 1) &&
                   continuation(at + 2) && continuation(at + 3)) {
            at += 4;  // an emoji, say, that GBK lacks: it becomes "?", the rest converts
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

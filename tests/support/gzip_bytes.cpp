#include "support/gzip_bytes.h"

#include <zlib.h>

#include <algorithm>

namespace lorvane::testing {

std::string GzipBytes(std::string_view data) {
    return GzipWithFill(data, 0);
}

std::string GzipWithFill(std::string_view prefix, std::size_t fillBytes) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    unsigned char buffer[1 << 16];
    auto feed = [&](std::string_view piece, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        stream.avail_in = static_cast<uInt>(piece.size());
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    feed(prefix, fillBytes == 0 ? Z_FINISH : Z_NO_FLUSH);
    const std::string spaces(std::min<std::size_t>(fillBytes, 1 << 20), ' ');
    for (std::size_t left = fillBytes; left > 0;) {
        const std::size_t size = std::min(left, spaces.size());
        left -= size;
        feed(std::string_view(spaces).substr(0, size), left == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    deflateEnd(&stream);
    return out;
}

}  // namespace lorvane::testing

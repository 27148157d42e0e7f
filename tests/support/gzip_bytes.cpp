/*
 * Builds gzip members by hand around zlib's raw deflate. The order is a fixed header, the deflated
 * prefix, a fill of spaces made by repeating one compressed piece, and a trailer of CRC-32 and
 * length. GzipBytes is the case with no fill.
 */
#include "support/gzip_bytes.h"

#include <zlib.h>

#include <algorithm>

namespace lorvane::testing {
namespace {

// The fill is compressed in 1 MiB pieces, so 1 GiB of fill is 1024 copies of one piece.
constexpr std::size_t kFillPiece = std::size_t{1} << 20;

// Gzip's trailer fields are four bytes each, least significant first.
void AppendLittleEndian(std::string& out, uLong value) {
    for (int byte = 0; byte < 4; ++byte) out += static_cast<char>((value >> (8 * byte)) & 0xFF);
}

// Raw deflate output: what `flush` makes of `piece`.
std::string Deflate(z_stream& stream, std::string_view piece, int flush) {
    std::string out;
    unsigned char buffer[1 << 16];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uInt>(piece.size());
    // Output is drained 64 KiB at a time until deflate leaves room in the buffer, the sign that it
    // has nothing more for this flush.
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    return out;
}

}  // namespace

std::string GzipBytes(std::string_view data) {
    return GzipWithFill(data, 0);
}

// A full flush starts each piece afresh and byte-aligned, so one compressed piece of spaces
// repeated stands for the whole fill; the header and trailer are written here around raw deflate.
std::string GzipWithFill(std::string_view prefix, std::size_t fillBytes) {
    z_stream stream{};
    // Negative window bits make zlib write raw deflate, with no header or trailer of its own.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out("\x1f\x8b\x08\0\0\0\0\0\x02\x03", 10);
    out += Deflate(stream, prefix, Z_FULL_FLUSH);
    uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(prefix.data()), static_cast<uInt>(prefix.size()));
    const std::string spaces(std::min(fillBytes, kFillPiece), ' ');
    const uLong piecesCrc =
        crc32(0, reinterpret_cast<const Bytef*>(spaces.data()), static_cast<uInt>(spaces.size()));
    const std::string piece = Deflate(stream, spaces, Z_FULL_FLUSH);
    // `whole` counts full pieces and `rest` is what remains: a fill of 2.5 MiB gives two pieces
    // and a 0.5 MiB rest. With no fill, both are empty and only Z_FINISH follows the prefix.
    const std::size_t whole = spaces.empty() ? 0 : fillBytes / spaces.size();
    for (std::size_t k = 0; k < whole; ++k) {
        out += piece;
        // crc32_combine extends the CRC by one piece's CRC without going over the piece's bytes
        // again.
        crc = crc32_combine(crc, piecesCrc, static_cast<z_off_t>(spaces.size()));
    }
    const std::string_view rest =
        std::string_view(spaces).substr(0, fillBytes - whole * spaces.size());
    out += Deflate(stream, rest, Z_FINISH);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(rest.size()));
    deflateEnd(&stream);
    AppendLittleEndian(out, crc);
    // The length field is the input size modulo 2^32.
    AppendLittleEndian(out, static_cast<uLong>((prefix.size() + fillBytes) & 0xFFFFFFFFu));
    return out;
}

}  // namespace lorvane::testing

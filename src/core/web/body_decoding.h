// Turning a fetched body into page text in GBK: gzip bodies are inflated and UTF-8 pages converted.
#pragma once

#include <string>
#include <string_view>

#include "core/web/page_fetch.h"

namespace lorvane {

// The page text: a body labelled gzip inflated, cut at its first zero byte, and converted when it
// is UTF-8 (by its bytes) or its response's Content-Type declares UTF-8. `inflationCut` (when
// given) says whether the inflated body was cut at `maxBytes`.
std::string DecodePageText(std::string_view body, std::string_view responseHeaders,
                           bool* inflationCut = nullptr, std::size_t maxBytes = kMaxBodyBytes);
// The inflated body: every gzip member, up to damage in the stream and at most `maxBytes` (what
// lies beyond is not inflated, and `cut` says so); empty for a body that is no gzip stream.
std::string GunzipBody(std::string_view body, bool* cut = nullptr,
                       std::size_t maxBytes = kMaxBodyBytes);
// Whether the bytes have the forms of UTF-8 (sequences of two, three or four bytes, at least one
// of them, and no stray byte of 0x80 or above). Overlong forms pass; GBK text may pass too.
bool IsUtf8(std::string_view bytes);
std::string Utf8ToAnsi(std::string_view text);
bool DeclaresUtf8(std::string_view text);
// Nothing to do here: zlib is linked in, no decoder library has to be written to disk.
inline void EnsureGzipLibrary() {}

}  // namespace lorvane

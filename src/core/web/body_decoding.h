// Turning a fetched body into page text in GBK: gzip bodies are inflated and UTF-8 pages converted.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

std::string DecodePageText(std::string_view body, std::string_view responseHeaders);
std::string GunzipBody(std::string_view body);
bool IsUtf8(std::string_view bytes);
std::string Utf8ToAnsi(std::string_view text);
bool DeclaresUtf8(std::string_view text);
// Nothing to do here: zlib is linked in, no decoder library has to be written to disk.
inline void EnsureGzipLibrary() {}

}  // namespace lorvane

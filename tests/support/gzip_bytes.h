// Gzip-compressing bytes, for tests and benchmarks that need gzip bodies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lorvane::testing {

// `data` as one gzip member.
std::string GzipBytes(std::string_view data);

// `prefix` and then `fillBytes` spaces as one gzip member, compressed piece by piece so that the
// inflated text never exists in memory: with a large fill, a "gzip bomb" (1 GiB of fill is about
// 1 MB sent).
std::string GzipWithFill(std::string_view prefix, std::size_t fillBytes);

}  // namespace lorvane::testing

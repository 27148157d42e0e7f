// Gzip-compressing bytes, for tests and benchmarks that need gzip bodies.
#pragma once

#include <string>
#include <string_view>

namespace lorvane::testing {

// `data` as one gzip member.
std::string GzipBytes(std::string_view data);

}  // namespace lorvane::testing

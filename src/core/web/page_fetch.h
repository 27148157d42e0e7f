// One HTTP request: the response body, the raw header block of the final response and the cookies
// it set. Safe to call from any number of threads at once.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

// Everything but the address is optional. A null pointer is an omitted out-parameter; for `cookies`
// a non-null pointer also means "supplied", which bypasses the process's cookie store.
struct FetchOptions {
    int method = 0;  // 0 GET, 1 POST, 2 HEAD; anything else is GET
    std::string postText;
    std::string* cookies = nullptr;          // in/out
    std::string* returnedCookies = nullptr;  // out
    std::string extraHeaders;                // header lines joined by "\r\n"
    std::string* responseHeaders = nullptr;  // out: status line and headers, each ended by "\r\n"
    bool noRedirect = false;
    std::string postBytes;
    std::string proxy;  // host:port; empty for a direct connection
};

// The response body, empty when the fetch failed.
std::string PageFetch(std::string_view address, const FetchOptions& options = {});

// The status code in the first line of a response header block; 0 when there is none.
int StatusOfHeaders(std::string_view responseHeaders);

}  // namespace lorvane

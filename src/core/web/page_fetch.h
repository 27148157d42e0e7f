// One HTTP request: the response body, the raw header block of the final response and the cookies
// it set. Safe to call from any number of threads at once.
//
// A fetch fails (empty body, `responseHeaders` 5000 blanks, no returned cookies) when the transfer
// does not complete: no connection within the connect time-out, less than 1 byte/s for the stall
// time, more than the total time for the whole fetch, a stop asked for by the caller, a connection
// dropped part way, a certificate that does not verify, a header block over kMaxBodyBytes, more
// than 20 redirects, a redirect to a scheme other than http and https, or an address whose host
// part is no host name (it holds "@", "?", "#", a space...) or whose port is not a port number. An
// error status (404, 500) is not a failure: its body and headers come back like any other.
//
// A body longer than its cap (kMaxBodyBytes unless the options say otherwise) is no failure
// either: its first bytes up to the cap come back, and `bodyCut` says so. The cap fits any chapter
// many times over, and keeps twenty fetches of hostile pages at once within a modest amount of
// memory; a chapter list, fetched one at a time, gets a cap of its own.
//
// The request: verb, the address's path as written ("/" when it has none; spaces, control and
// 8-bit bytes percent-encoded, a "#fragment" not sent), "HTTP/1.1", Host, User-Agent, then the
// header block (the caller's lines with Accept, Referer, Accept-Language, Content-Type and Cookie
// added where missing), and the body for POST and HEAD. Scheme, host, port and path go to libcurl
// as separate parts, so that no byte of one is read as part of another; an empty port ("host:/")
// is the scheme's default. A HEAD request that carries a body is not redirected: its first final
// response is the answer.
//
// libcurl is initialised while the program loads, before main, so no thread can race it; SIGPIPE
// is ignored from then on.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace lorvane {

// Why a fetch gave no answer.
enum class FetchFailure {
    kNone,              // the transfer completed (whatever status the server answered)
    kTimeout,           // no connection within the connect time-out, or the transfer stalled
    kRefused,           // the server refused the connection: nothing listens there
    kNameNotFound,      // the site's name could not be looked up
    kTooManyRedirects,  // more than 20 redirects, as a page that redirects to itself gives
    kConnection,        // any other failed transfer: reset, cut, unverified, too large...
};

// The most of a body a fetch keeps unless its options say otherwise, and the most a gzip body is
// inflated to: a page beyond it is cut there.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{2} << 20;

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
    std::string proxy;                         // host:port; empty for a direct connection
    std::size_t maxBodyBytes = kMaxBodyBytes;  // the body's cap
    bool* bodyCut = nullptr;                   // out: whether the body was cut at its cap
    // When this turns true the transfer is abandoned within a second and the fetch fails; when it
    // is true already, nothing is sent.
    const std::atomic<bool>* stop = nullptr;
    long stallSeconds = 0;  // a shorter (or longer) stall time for this fetch; 0: the process's
    FetchFailure* failure = nullptr;  // out: why the fetch failed
};

// The response body, empty when the fetch failed.
std::string PageFetch(std::string_view address, const FetchOptions& options = {});

// The status code in the first line of a response header block; 0 when there is none.
int StatusOfHeaders(std::string_view responseHeaders);

// How long a fetch waits, and whom it trusts. The defaults suit real sites; tests shorten the waits
// and trust their own certificate. Applies to fetches that start after the call.
struct FetchLimits {
    long connectTimeoutSeconds = 30;
    long stallSeconds = 60;       // a transfer moving under 1 byte/s for this long is abandoned
    long totalSeconds = 100;      // no fetch, redirects included, takes longer than this
    std::string certificateFile;  // PEM file of trusted authorities; empty: the system's store
};
void SetFetchLimits(const FetchLimits& limits);

}  // namespace lorvane

#include "core/web/page_fetch.h"
#include "core/web/page_request.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/log/log.h"
#include "core/text/gbk_text.h"
#include "core/web/address.h"
#include "core/web/cookies.h"
#include "core/web/curl_session.h"

namespace lorvane {
namespace {

constexpr std::size_t kFailedHeaderBlock = 5000;  // blanks, as a failed header query leaves them
const char* const kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The agent is the value of the caller's User-Agent line when there is one.
std::string AgentOf(std::string_view extraHeaders) {
    static const std::string name = "User-Agent:";
    int at = FindText(extraHeaders, name, 1, true);
    if (at < 0) return kDefaultAgent;
    int valueAt = at + static_cast<int>(name.size());
    int lineEnd = FindText(extraHeaders, "\r\n", valueAt);
    std::string_view value = extraHeaders.substr(valueAt - 1);
    if (lineEnd > 0) value = value.substr(0, lineEnd - valueAt);
    return TrimBlanks(value);
}

// The caller's lines followed by each default header it lacks (names compared in exact case).
std::string RequestHeaderBlock(std::string_view address, std::string_view extraHeaders,
                               const std::string* cookies) {
    std::string block(extraHeaders);
    if (block.empty()) {
        block = "Accept: */*";
    } else if (!ContainsText(block, "Accept:")) {
        block += "\r\nAccept: */*";
    }
    if (!ContainsText(block, "Referer:")) {
        block += "\r\nReferer: ";
        block += address;
    }
    if (!ContainsText(block, "Accept-Language:")) block += "\r\nAccept-Language: zh-cn";
    if (!ContainsText(block, "Content-Type:")) {
        block += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    if (cookies && !cookies->empty()) {
        block += "\r\nCookie: ";
        block += *cookies;
    }
    return block;
}

std::string_view HeaderName(std::string_view line) {
    std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view{} : line.substr(0, colon);
}

bool HasHeader(const std::vector<std::string>& lines, std::string_view name) {
    std::string wanted = AsciiLower(name);
    for (const std::string& line : lines) {
        if (AsciiLower(TrimBlanks(HeaderName(line))) == wanted) return true;
    }
    return false;
}

// The header block as libcurl's list. libcurl would drop a line with an empty value ("Name:") and
// add Accept, Content-Type and Expect of its own; the list says otherwise, so that exactly the
// block goes out, in its order, behind Host and User-Agent. A stray CR or LF inside a line (from
// an address or a cookie text) becomes a space, so it cannot start a header line of its own.
curl_slist* HeaderList(std::string_view block) {
    std::vector<std::string> lines;
    for (std::string& line : SplitText(block, "\r\n")) {
        std::replace_if(
            line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        if (!line.empty()) lines.push_back(std::move(line));
    }
    curl_slist* list = nullptr;
    auto add = [&list](const std::string& entry) {
        curl_slist* longer = curl_slist_append(list, entry.c_str());
        if (longer) list = longer;
    };
    for (const std::string& line : lines) {
        std::size_t colon = line.find(':');
        bool emptyValue = colon != std::string::npos &&
                          line.find_first_not_of(" \t", colon + 1) == std::string::npos;
        add(emptyValue ? line.substr(0, colon) + ";" : line);
    }
    for (const char* own : {"Accept", "Content-Type", "Expect"}) {
        if (!HasHeader(lines, own)) add(std::string(own) + ":");
    }
    return list;
}

// Bytes that may not stand in a request line (controls, space, 8-bit bytes of a GBK path) go out
// percent-encoded, which servers decode back to the same bytes; everything else as written.
std::string EscapedPath(std::string_view path) {
    std::string escaped;
    escaped.reserve(path.size());
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

using UrlPtr = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// The address as separate parts: scheme, host, port, path and query, each checked by libcurl on
// its own, so that a "?", "#" or "@" in the host part cannot move into another part (and "u@h"
// cannot send credentials). Null when the host is no host name or the port no port number.
UrlPtr RequestUrl(std::string_view address) {
    UrlPtr url(curl_url(), curl_url_cleanup);
    if (!url) return url;
    bool secure = AsciiLower(address.substr(0, 5)) == "https";
    std::string path = EscapedPath(PathOfAddress(address));
    path.resize(std::min(path.find('#'), path.size()));  // a fragment is not sent
    std::size_t queryAt = path.find('?');
    bool ok =
        curl_url_set(url.get(), CURLUPART_SCHEME, secure ? "https" : "http", 0) == CURLUE_OK &&
        curl_url_set(url.get(), CURLUPART_HOST, SiteOfAddress(address).c_str(), 0) == CURLUE_OK;
    // "host:" names no port: the scheme's own.
    if (ok && !SiteOfAddress(address, true).ends_with(':')) {
        std::string port = std::to_string(PortOfAddress(address));
        ok = curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) == CURLUE_OK;
    }
    if (ok && queryAt != std::string::npos) {
        ok = curl_url_set(url.get(), CURLUPART_QUERY, path.c_str() + queryAt + 1, 0) == CURLUE_OK;
        path.resize(queryAt);
    }
    if (ok) ok = curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) == CURLUE_OK;
    if (!ok) url.reset();
    return url;
}

struct Transfer {
    CURL* curl = nullptr;
    std::string body;
    std::size_t maxBodyBytes = kMaxBodyBytes;
    bool bodyCut = false;
    std::string headers;  // of the latest response; a new status line starts it again
    bool headersEnded = false;
    // A HEAD request that carries a body cannot tell libcurl that no response body follows, so
    // the transfer is stopped once the final headers are in.
    bool stopAtHeaders = false;
    bool stoppedAtHeaders = false;
    const std::atomic<bool>* stop = nullptr;
};

std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* transfer) {
    auto* into = static_cast<Transfer*>(transfer);
    std::size_t length = size * count;
    if (into->body.empty()) {
        // Room for a declared size at once, so that the body is not copied as it grows.
        curl_off_t declared = -1;
        curl_easy_getinfo(into->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        if (declared > 0) into->body.reserve(std::min<std::size_t>(declared, into->maxBodyBytes));
    }
    // Counted here, as a chunked body declares no size. The page's start is kept and the rest
    // not read: a short count ends the transfer.
    std::size_t room = into->maxBodyBytes - into->body.size();
    if (length > room) {
        into->body.append(data, room);
        into->bodyCut = true;
        return 0;
    }
    into->body.append(data, length);
    return length;
}

std::size_t KeepHeaderLine(char* data, std::size_t size, std::size_t count, void* transfer) {
    auto* into = static_cast<Transfer*>(transfer);
    std::size_t length = size * count;
    if (into->headers.size() + length > kMaxBodyBytes) return 0;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A redirect, or an interim 100 Continue: only the final response counts.
        into->headers.clear();
        into->headersEnded = false;
    } else if (into->headersEnded) {
        return length;  // trailers behind a chunked body are not part of the block
    }
    into->headers += line;
    into->headers += "\r\n";
    if (line.empty()) {
        into->headersEnded = true;
        if (into->stopAtHeaders && StatusOfHeaders(into->headers) / 100 != 1) {
            into->stoppedAtHeaders = true;
            return 0;
        }
    }
    return length;
}

// Called at least once a second while a transfer runs; a non-zero answer abandons it.
int StopWhenAsked(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(transfer)->stop->load() ? 1 : 0;
}

// The first name and value of every Set-Cookie line, in header order.
std::string CookiesOfHeaders(std::string_view headers) {
    std::string cookies;
    for (const std::string& line : SplitText(headers, "\r\n")) {
        if (!ContainsText(line, "Set-Cookie")) continue;
        if (ContainsText(line, ";")) {
            cookies += TrimBlanks(TextBetween(line, "Set-Cookie:", ";"));
        } else {
            cookies += TrimBlanks(ReplaceAll(line, "Set-Cookie:", "", true));
        }
        cookies += "; ";
    }
    if (cookies.size() >= 2) cookies.resize(cookies.size() - 2);
    return cookies;
}

void SetRequestOptions(CURL* curl, CURLU* url, const FetchOptions& options,
                       const std::string& agent, curl_slist* headers, const std::string& body,
                       Transfer& transfer) {
    FetchLimits limits = CurrentFetchLimits();

    curl_easy_setopt(curl, CURLOPT_CURLU, url);
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A transfer ended while its name lookup still waits for an answer leaves the lookup's thread
    // to finish alone instead of waiting for it: a stop must not wait for a resolver that does
    // not answer.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.noRedirect ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     options.stallSeconds > 0 ? options.stallSeconds : limits.stallSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalSeconds);
    if (options.stop) {
        transfer.stop = options.stop;
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, StopWhenAsked);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (!limits.certificateFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, limits.certificateFile.c_str());
    }
    // An empty proxy is a direct connection, whatever the environment says.
    std::string proxy = options.proxy;
    if (!proxy.empty() && proxy.find("://") == std::string::npos) proxy.insert(0, "http://");
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    // Own cookies bypass the store: nothing stored is sent and nothing received is kept.
    if (options.cookies) {
        curl_easy_setopt(curl, CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
    } else {
        curl_easy_setopt(curl, CURLOPT_SHARE, ProcessCookieStore());
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    }

    int method = options.method < 0 || options.method > 2 ? 0 : options.method;
    if (method == 2 && body.empty()) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (method == 2) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "HEAD");
        transfer.stopAtHeaders = true;
    }
    if (method == 1 || (method == 2 && !body.empty())) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    }

    transfer.maxBodyBytes = options.maxBodyBytes;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
}

// Why a transfer that did not complete gave no answer.
FetchFailure FailureOf(CURLcode result, CURL* curl) {
    switch (result) {
        case CURLE_OPERATION_TIMEDOUT:
            return FetchFailure::kTimeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FetchFailure::kNameNotFound;
        case CURLE_TOO_MANY_REDIRECTS:
            return FetchFailure::kTooManyRedirects;
        case CURLE_COULDNT_CONNECT: {
            // Also an unreachable host or network, which is no refusal.
            long systemError = 0;
            curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &systemError);
            return systemError == ECONNREFUSED ? FetchFailure::kRefused : FetchFailure::kConnection;
        }
        default:
            return FetchFailure::kConnection;
    }
}

void LogFetch(std::string_view address, bool complete, CURLcode result, const Transfer& transfer) {
    const std::string where = GbkToUtf8(address);
    if (!complete) {
        Log("fetch", where, ": failed (", curl_easy_strerror(result), ")");
        return;
    }
    Log("fetch", where, ": ", StatusOfHeaders(transfer.headers), ", ", transfer.body.size(),
        " bytes", transfer.bodyCut ? " (cut at the cap)" : "");
}

}  // namespace

struct PageRequest::State {
    State(CURL* handle, std::string_view page, const FetchOptions& given)
        : curl(handle),
          address(page),
          options(given),
          agent(AgentOf(given.extraHeaders)),
          headers(HeaderList(RequestHeaderBlock(page, given.extraHeaders, given.cookies))),
          // Another scheme would otherwise be taken for a host name ("ftp://x" for the host "ftp").
          url(IsWebAddress(page) ? RequestUrl(page) : UrlPtr(nullptr, curl_url_cleanup)) {
        transfer.curl = handle;
    }
    ~State() {
        if (ready) curl_easy_setopt(curl, CURLOPT_CURLU, static_cast<CURLU*>(nullptr));
        curl_slist_free_all(headers);
    }

    CURL* const curl;
    const std::string address;
    const FetchOptions& options;
    const std::string agent;
    curl_slist* const headers;
    UrlPtr url;
    Transfer transfer;
    bool ready = false;
};

PageRequest::PageRequest(CURL* curl, std::string_view address, const FetchOptions& options)
    : state_(std::make_unique<State>(curl, address, options)) {
    State& state = *state_;
    if (!curl || !state.url || (options.stop && options.stop->load())) return;
    const std::string& body = options.postBytes.empty() ? options.postText : options.postBytes;
    SetRequestOptions(curl, state.url.get(), options, state.agent, state.headers, body,
                      state.transfer);
    state.ready = true;
}

PageRequest::~PageRequest() = default;

bool PageRequest::Ready() const {
    return state_->ready;
}

std::string PageRequest::Finish(CURLcode result) {
    State& state = *state_;
    const FetchOptions& options = state.options;
    Transfer& transfer = state.transfer;
    const bool complete =
        state.ready && (result == CURLE_OK || (result == CURLE_WRITE_ERROR &&
                                               (transfer.stoppedAtHeaders || transfer.bodyCut)));
    if (LogEnabled()) LogFetch(state.address, complete, result, transfer);

    std::string headerBlock(kFailedHeaderBlock, ' ');
    std::string returned;
    if (complete) {
        headerBlock = ReplaceAll(transfer.headers, "Set-Cookie", "Set-Cookie", true);
        returned = CookiesOfHeaders(headerBlock);
    }
    if (options.responseHeaders) *options.responseHeaders = std::move(headerBlock);
    if (options.returnedCookies) *options.returnedCookies = returned;
    if (options.cookies) MergeCookies(*options.cookies, returned);
    if (options.failure) {
        *options.failure = complete ? FetchFailure::kNone : FailureOf(result, state.curl);
    }
    if (options.bodyCut) *options.bodyCut = complete && transfer.bodyCut;
    return complete ? std::move(transfer.body) : std::string();
}

std::string PageFetch(std::string_view address, const FetchOptions& options) {
    CURL* curl = ThreadCurlHandle();
    if (!curl) return {};
    PageRequest request(curl, address, options);
    return request.Finish(request.Ready() ? curl_easy_perform(curl) : CURLE_URL_MALFORMAT);
}

int StatusOfHeaders(std::string_view responseHeaders) {
    std::string_view line = responseHeaders.substr(0, responseHeaders.find("\r\n"));
    if (!line.starts_with("HTTP/")) return 0;
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space + 1 >= line.size()) return 0;
    std::string_view code = line.substr(space + 1);
    if (code[0] < '0' || code[0] > '9') return 0;
    return LeadingInteger(code);
}

}  // namespace lorvane

/*
 * Runs a loopback HTTP/1.1 server for tests. One acceptor thread gives each accepted connection
 * its own thread, which reads one request, picks a reply under the shared mutex, sends it, then
 * waits for the client to close. Scripts, handlers, hit logs, held paths and throttling counters
 * all sit behind mutex_, and changed_ wakes both held requests and the test's waits. The
 * destructor releases held requests, ends the accept loop, then shuts every open connection down
 * so that blocked sends and polls return before the threads are joined.
 */
#include "support/test_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "core/text/gbk_text.h"

namespace lorvane::testing {
namespace {

// Caps both the header block gathered and the body read, so a runaway client cannot grow a request
// without bound.
constexpr std::size_t kMostRequestBytes = 1 << 20;
// A 2.5 MiB chunked body goes out as chunks of 1 MiB, 1 MiB and 0.5 MiB.
constexpr std::size_t kChunkBytes = 1 << 20;

// send may write fewer bytes than asked, hence the loop; MSG_NOSIGNAL turns a send to a closed
// peer into an error instead of SIGPIPE.
bool SendAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Codes not listed get the reason "Status", which keeps the status line well formed.
std::string ReasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Only the header's name is lowered, so `name` must be given in lower case.
bool HasHeader(const Reply& reply, std::string_view name) {
    return std::any_of(reply.headers.begin(), reply.headers.end(),
                       [&](const auto& header) { return AsciiLower(header.first) == name; });
}

// The status line and header block of `reply`, its blank line included.
std::string HeadOf(const Reply& reply) {
    std::string head =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonOf(reply.status) + "\r\n";
    // Each default is added only when the reply lacks a header of that name, so the reply's own
    // header replaces it rather than doubling it.
    if (!HasHeader(reply, "content-type")) head += "Content-Type: text/html\r\n";
    // A chunked reply gets no default Content-Length, since its length is given by the chunks.
    if (reply.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (!HasHeader(reply, "content-length")) {
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    // One request per connection, so the client is told not to reuse it.
    if (!HasHeader(reply, "connection")) head += "Connection: close\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

// Reads one request: its header block and the body it declares. False when the client sent none.
bool ReadRequest(int connection, Request& request) {
    std::string bytes;
    char buffer[16384];
    std::size_t headEnd;
    // The cap is checked before appending, so the head may exceed it by up to one buffer before
    // reading gives up.
    while ((headEnd = bytes.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0 || bytes.size() > kMostRequestBytes) return false;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    request.head = bytes.substr(0, headEnd + 2);
    // A negative declared length is clamped to 0.
    const std::size_t declared =
        static_cast<std::size_t>(std::max(0, LeadingInteger(request.Header("Content-Length"))));
    // Bytes that arrived past the blank line already belong to the body.
    request.body = bytes.substr(headEnd + 4);
    // If the client closes early, the shorter body is kept and the request still parses.
    while (request.body.size() < std::min(declared, kMostRequestBytes)) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.body.append(buffer, static_cast<std::size_t>(got));
    }
    // "GET /path?query HTTP/1.1".
    const std::size_t methodEnd = request.head.find(' ');
    // The target ends at a space or at CR, so a request line without a version still parses.
    const std::size_t targetEnd = request.head.find_first_of(" \r", methodEnd + 1);
    // On this failure request.path stays empty, so ServeConnection does not count the request as
    // ended.
    if (methodEnd == std::string::npos || targetEnd == std::string::npos) return false;
    request.method = request.head.substr(0, methodEnd);
    const std::string target = request.head.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos) request.query = target.substr(question + 1);
    return true;
}

}  // namespace

// Positions found in the lowered copy are used to cut the original head, so the value keeps its
// case. The leading "\r\n" makes only the start of a header line match, never the request line.
// For example, "GET / HTTP/1.1\r\nContent-Length: 12\r\n" with "content-length" gives "12".
std::string Request::Header(std::string_view name) const {
    const std::string lowerHead = AsciiLower(head);
    const std::string wanted = "\r\n" + AsciiLower(name) + ":";
    const std::size_t at = lowerHead.find(wanted);
    if (at == std::string::npos) return {};
    const std::size_t start = at + wanted.size();
    return TrimBlanks(head.substr(start, head.find("\r\n", start) - start));
}

Reply Page(std::string body, std::string type) {
    Reply reply{200, std::move(body), {}};
    // text/html is left out because HeadOf adds it when no Content-Type is present.
    if (type != "text/html") reply.headers.emplace_back("Content-Type", std::move(type));
    return reply;
}

Reply Redirect(std::string location, int status) {
    return Reply{status, "moving", {{"Location", std::move(location)}}};
}

// The address is zeroed, so port 0 lets the system pick a free port, which getsockname then reads
// back.
TestSite::TestSite() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 128) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, so port_ is set before any connection can be served.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestSite::~TestSite() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        // Requests waiting in Answer for a hold are released so that their threads can finish.
        held_.clear();
    }
    changed_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);  // wakes the blocked accept
    // Once the acceptor has ended, connections_ gains no more threads.
    acceptor_.join();
    ::close(listener_);
    {
        // Stalled and trickling answers, and requests still being read, end here.
        std::lock_guard lock(mutex_);
        // Shut down rather than closed: each descriptor is still closed by its own thread in
        // Forget, while this makes its poll and sends return.
        for (int connection : open_) ::shutdown(connection, SHUT_RDWR);
    }
    for (std::thread& connection : connections_) connection.join();
}

void TestSite::Serve(const std::string& path, std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    // A waiting Answer may see the new script; its arrival number still indexes into it, clamped
    // to the last reply.
    scripts_[path] = std::move(replies);
    handlers_.erase(path);
    hits_.erase(path);
}

void TestSite::Serve(const std::string& path, Reply reply) {
    Serve(path, std::vector<Reply>{std::move(reply)});
}

void TestSite::Handle(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
    scripts_.erase(path);
    hits_.erase(path);
}

int TestSite::Hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = hits_.find(path);
    return found == hits_.end() ? 0 : static_cast<int>(found->second.size());
}

int TestSite::TotalHits() const {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [path, times] : hits_) total += static_cast<int>(times.size());
    return total;
}

std::vector<TestSite::Clock::time_point> TestSite::HitTimes(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = hits_.find(path);
    return found == hits_.end() ? std::vector<Clock::time_point>{} : found->second;
}

std::vector<Request> TestSite::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int TestSite::Ended(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = ended_.find(path);
    return found == ended_.end() ? 0 : found->second;
}

void TestSite::Hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    held_.insert(path);
}

void TestSite::Release(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        held_.erase(path);
    }
    changed_.notify_all();
}

void TestSite::ReleaseAll() {
    {
        std::lock_guard lock(mutex_);
        held_.clear();
    }
    changed_.notify_all();
}

void TestSite::LimitInFlight(int limit, Reply refusal) {
    std::lock_guard lock(mutex_);
    inFlightLimit_ = limit;
    inFlightRefusal_ = std::move(refusal);
}

void TestSite::RefuseAfter(int count, Reply refusal) {
    std::lock_guard lock(mutex_);
    // The limit is absolute. With served_ at 5 and count 2, refuseAfter_ becomes 7: two more
    // requests are served, then refusals begin. Requests served by handlers count as well.
    refuseAfter_ = count < 0 ? -1 : served_ + count;
    refusal_ = std::move(refusal);
}

std::vector<int> TestSite::InFlightAtArrivals() const {
    std::lock_guard lock(mutex_);
    return inFlightAtArrivals_;
}

bool TestSite::WaitForHits(const std::string& path, int count) {
    std::unique_lock lock(mutex_);
    // Gives the predicate's final value, so the result is false when the 10 s pass without a
    // match.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
        auto found = hits_.find(path);
        return found != hits_.end() && static_cast<int>(found->second.size()) >= count;
    });
}

bool TestSite::WaitForEnded(const std::string& path, int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
        auto found = ended_.find(path);
        return found != ended_.end() && found->second >= count;
    });
}

void TestSite::AcceptLoop() {
    for (;;) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // Other errors, including the one after the destructor shuts the listener, end the
            // loop.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (closing_) {
                ::close(connection);
                return;
            }
            // Registered before its thread starts, so the destructor's shutdown reaches it.
            open_.insert(connection);
        }
        connections_.emplace_back([this, connection] { ServeConnection(connection); });
    }
}

void TestSite::ServeConnection(int connection) {
    Request request;
    if (ReadRequest(connection, request)) {
        Send(connection, Answer(request));
        // The client closes its end once it has read the answer.
        ::shutdown(connection, SHUT_WR);
        ClientStaysFor(connection, std::chrono::seconds(10));
    }
    Forget(connection);
    if (request.path.empty()) return;
    {
        std::lock_guard lock(mutex_);
        ++ended_[request.path];
    }
    changed_.notify_all();
}

void TestSite::Forget(int connection) {
    std::lock_guard lock(mutex_);
    open_.erase(connection);
    ::close(connection);
}

Reply TestSite::Answer(const Request& request) {
    Reply reply{404, "<html>not found</html>", {}};
    Handler handler;
    {
        std::unique_lock lock(mutex_);
        // Logged before the hold, so Hits and WaitForHits see a request that is still held.
        requests_.push_back(request);
        std::vector<Clock::time_point>& times = hits_[request.path];
        times.push_back(Clock::now());
        // The 1-based arrival number for this path picks the script reply.
        const std::size_t number = times.size();
        // Counts itself; Send decrements it once any delay has passed, whether or not the answer
        // goes out.
        inFlightAtArrivals_.push_back(++inFlight_);
        changed_.notify_all();
        // The wait lets the lock go: a new script for the path may drop `times` meanwhile.
        changed_.wait(lock, [&] { return held_.count(request.path) == 0; });
        auto script = scripts_.find(request.path);
        auto handled = handlers_.find(request.path);
        // Checked in this order: in-flight limit, refuse-after, handler, script, else the 404
        // above. The count used is the one when the hold ends. For example, with a limit of 2, a
        // third request arriving while two are in flight makes the count 3, and that request is
        // refused. Refusals leave served_ unchanged.
        if (inFlightLimit_ > 0 && inFlight_ > inFlightLimit_) {
            reply = inFlightRefusal_;
        } else if (refuseAfter_ >= 0 && served_ >= refuseAfter_) {
            reply = refusal_;
        } else if (handled != handlers_.end()) {
            handler = handled->second;
            ++served_;
        } else if (script != scripts_.end() && !script->second.empty()) {
            // With three replies, the fifth request takes index min(5,3)-1 = 2, so the last reply
            // repeats.
            reply = script->second[std::min(number, script->second.size()) - 1];
            ++served_;
        }
    }
    // Called outside the lock, so a handler can call Hits or other locking members without
    // deadlocking on the non-recursive mutex.
    if (handler) reply = handler(request);
    return reply;
}

void TestSite::Send(int connection, const Reply& reply) {
    // The delay is a poll, so a client that leaves during it gets nothing.
    const bool stayed = ClientStaysFor(connection, reply.delay);
    {
        std::lock_guard lock(mutex_);
        --inFlight_;
    }
    // With kDrop the caller's half-close makes the client see the connection end with no bytes.
    if (!stayed || reply.fault == Reply::Fault::kDrop) return;
    // Raw bytes skip the header block, chunking and every fault except kDrop.
    if (!reply.raw.empty()) {
        SendAll(connection, reply.raw);
        return;
    }
    if (!SendAll(connection, HeadOf(reply))) return;
    switch (reply.fault) {
        case Reply::Fault::kCutBody:
            // An 11-byte body sends 5 bytes while the header declares 11.
            SendAll(connection, std::string_view(reply.body).substr(0, reply.body.size() / 2));
            return;
        case Reply::Fault::kStall:
            // Ends only when the client leaves or the destructor shuts the connection down.
            while (ClientStaysFor(connection, std::chrono::seconds(1))) {
            }
            return;
        case Reply::Fault::kTrickle:
            // A 5-byte body goes out as "ab", "cd", "e", one second apart.
            for (std::size_t sent = 0; sent < reply.body.size(); sent += 2) {
                if (!SendAll(connection, std::string_view(reply.body).substr(sent, 2)) ||
                    !ClientStaysFor(connection, std::chrono::seconds(1))) {
                    return;
                }
            }
            return;
        default:
            break;
    }
    if (!reply.chunked) {
        SendAll(connection, reply.body);
        return;
    }
    for (std::size_t sent = 0; sent < reply.body.size(); sent += kChunkBytes) {
        const std::string_view chunk = std::string_view(reply.body).substr(sent, kChunkBytes);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        if (!SendAll(connection, size) || !SendAll(connection, chunk) ||
            !SendAll(connection, "\r\n")) {
            return;
        }
    }
    // The zero-length chunk ends the body; an empty body sends only this.
    SendAll(connection, "0\r\n\r\n");
}

bool TestSite::ClientStaysFor(int connection, std::chrono::milliseconds span) {
    // Zero or negative spans do not wait and count as the client staying.
    if (span.count() <= 0) return true;
    // The client sends nothing after its request: the socket turns readable only when it goes
    // (or the site shuts the connection down as it closes).
    pollfd watch{connection, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(span.count()));
    // 0 means a timeout with nothing readable, so the client is still there; EOF, data or a poll
    // error all count as gone.
    return ready == 0;
}

}  // namespace lorvane::testing

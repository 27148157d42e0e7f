/*
 * Runs test servers on 127.0.0.1. RawServer accepts on its own thread and gives each connection a
 * thread. That thread cuts the incoming bytes into requests by the end of the header block and
 * Content-Length, records each one under the lock, wakes any waiters, and sends the responder's
 * bytes. Afterwards it keeps reading, closes, hangs or trickles, as the reply asks. The destructor
 * raises the stop flag and shuts sockets down before joining every thread. TlsServer runs
 * cpp-httplib's SSL server on a thread after binding a free port.
 */
#include "loopback_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "core/text/gbk_text.h"
#include "support/eventually.h"

namespace lorvane::testing {
namespace {

// Binding port 0 lets the system choose a free port, and getsockname reads back which one it
// chose. Any failed step throws.
int ListenOnLoopback(int& port) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(socket, 64) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return socket;
}

// The declared body length of a request header block, 0 when none is declared.
std::size_t DeclaredLength(std::string_view head) {
    std::string lower = AsciiLower(head);
    // The header block is lowercased, and the search starts at "\r\n", so a name matches only at
    // the start of a line. That is why Serve passes the head through its last "\r\n".
    std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    // 17 is the length of "\r\ncontent-length:". The value is trimmed and read as a leading
    // integer, so a value without digits gives 0.
    return static_cast<std::size_t>(LeadingInteger(TrimBlanks(lower.substr(at + 17))));
}

bool SendAll(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may write only part of the bytes, so the loop goes on until all are sent.
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE, and an error or a zero count
        // gives false.
        ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

RawReply OkReply(const std::string&) {
    return {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
}

RawServer::RawServer(Responder responder) : responder_(std::move(responder)) {
    listener_ = ListenOnLoopback(port_);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

RawServer::~RawServer() {
    // Raising the flag before shutting down the listener makes a blocked accept fail and the loop
    // end. Shutting down the connection sockets ends their blocked recv calls. The threads are
    // swapped out under the lock but joined outside it, because Serve takes the lock as it ends.
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(lock_);
        for (int socket : sockets_) shutdown(socket, SHUT_RDWR);
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
}

std::string RawServer::Address(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawServer::Requests() const {
    std::lock_guard lock(lock_);
    return requests_;
}

bool RawServer::WaitForRequests(std::size_t count) const {
    std::unique_lock lock(lock_);
    // The predicate is checked under the lock, so requests recorded before the wait began still
    // count.
    return requestArrived_.wait_for(lock, std::chrono::seconds(5),
                                    [&] { return requests_.size() >= count; });
}

void RawServer::AcceptLoop() {
    while (!stopping_) {
        // A failed accept, including one caused by shutdown, goes back to check the stop flag.
        int socket = accept(listener_, nullptr, nullptr);
        if (socket < 0) continue;
        std::lock_guard lock(lock_);
        // A connection accepted while the server stops is closed instead of served.
        if (stopping_) {
            close(socket);
            break;
        }
        ++connections_;
        sockets_.push_back(socket);
        threads_.emplace_back([this, socket] { Serve(socket); });
    }
}

void RawServer::Serve(int socket) {
    std::string pending;
    char buffer[16384];
    bool open = true;
    bool answering = true;
    while (open) {
        std::size_t headEnd = pending.find("\r\n\r\n");
        if (answering && headEnd != std::string::npos) {
            // Passing the head through headEnd + 2 keeps its last "\r\n" for DeclaredLength. For
            // "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", total is headEnd + 4 + 3, the
            // whole text. Bytes beyond total stay in pending for the next request on the
            // connection.
            std::size_t total = headEnd + 4 + DeclaredLength(pending.substr(0, headEnd + 2));
            if (pending.size() >= total) {
                std::string request = pending.substr(0, total);
                pending.erase(0, total);
                {
                    std::lock_guard lock(lock_);
                    requests_.push_back(request);
                }
                // Waiters are woken only after the lock is released, with the request already
                // recorded.
                requestArrived_.notify_all();
                RawReply reply = responder_(request);
                if (!SendAll(socket, reply.bytes) || reply.after == RawReply::kClose) break;
                if (reply.after == RawReply::kTrickle) {
                    Trickle(socket);
                    break;
                }
                // After kHang, answering turns false: later bytes are read but never recorded or
                // answered, until the peer goes.
                answering = reply.after == RawReply::kKeepOpen;
                continue;
            }
        }
        // A return of 0 means the peer closed the connection or the socket was shut down; a
        // negative one is an error. Either ends the loop.
        ssize_t received = recv(socket, buffer, sizeof buffer, 0);
        if (received <= 0) {
            open = false;
        } else {
            pending.append(buffer, static_cast<std::size_t>(received));
        }
    }
    shutdown(socket, SHUT_RDWR);
    std::lock_guard lock(lock_);
    // The socket leaves the list before it is closed, so the destructor never shuts down a
    // descriptor that is already closed.
    std::erase(sockets_, socket);
    close(socket);
}

void RawServer::Trickle(int socket) {
    using namespace std::chrono_literals;
    // The first byte goes at once, then one every 500 ms from fixed marks. Sleeping in 20 ms steps
    // notices a stop within about one step.
    for (auto next = std::chrono::steady_clock::now(); !stopping_; next += 500ms) {
        while (!stopping_ && std::chrono::steady_clock::now() < next) {
            std::this_thread::sleep_for(20ms);  // the server's own pace, not a test's wait
        }
        if (stopping_ || !SendAll(socket, "x")) return;
    }
}

TlsServer::TlsServer(const std::string& certificateFile, const std::string& keyFile)
    : server_(certificateFile.c_str(), keyFile.c_str()) {
    // One request per connection, so that stopping never waits for an idle keep-alive.
    server_.set_keep_alive_max_count(1);
}

TlsServer::~TlsServer() {
    if (thread_.joinable()) {
        server_.stop();
        thread_.join();
    }
}

void TlsServer::Start() {
    // bind_to_any_port returns the port it bound, and 0 or less means it failed.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet, so wait for it.
    if (!Eventually([this] { return server_.is_running(); })) {
        throw std::runtime_error("the TLS server did not start");
    }
}

std::string TlsServer::Address(std::string_view path, std::string_view scheme) const {
    // The scheme can be changed, for example to plain "http" aimed at the TLS port.
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

int UnusedPort() {
    int port = 0;
    // Nothing holds the port after the socket is closed, so it is free only as long as no one else
    // takes it.
    close(ListenOnLoopback(port));
    return port;
}

}  // namespace lorvane::testing

// Servers on 127.0.0.1 that the web tests start themselves, beside the test site
// (support/test_site.h) that serves the ordinary cases: a raw socket server that keeps the exact
// bytes of every request and answers with bytes the test chooses, and cpp-httplib's TLS server.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lorvane::testing {

// What the raw server sends back for one request, and what it does afterwards.
struct RawReply {
    // kHang: send nothing more, keep the connection until the peer goes. kTrickle: then send one
    // more byte ("x") every half second until the peer goes.
    enum After { kKeepOpen, kClose, kHang, kTrickle };
    std::string bytes;
    After after = kKeepOpen;
};

RawReply OkReply(const std::string& request);

class RawServer {
  public:
    using Responder = std::function<RawReply(const std::string& request)>;
    explicit RawServer(Responder responder = OkReply);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int Port() const { return port_; }
    std::string Address(std::string_view path = "/") const;
    // Every request received so far: header block and body, byte for byte.
    std::vector<std::string> Requests() const;
    // Waits until `count` requests have arrived; false when they have not within five seconds.
    bool WaitForRequests(std::size_t count) const;
    int Connections() const { return connections_; }

  private:
    void AcceptLoop();
    void Serve(int socket);
    void Trickle(int socket);

    Responder responder_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex lock_;
    mutable std::condition_variable requestArrived_;
    std::vector<std::string> requests_;
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

// An HTTPS server with this certificate and key, listening on a free loopback port until
// destroyed. Routes are added to Routes() before Start().
class TlsServer {
  public:
    TlsServer(const std::string& certificateFile, const std::string& keyFile);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    httplib::Server& Routes() { return server_; }
    void Start();
    int Port() const { return port_; }
    std::string Address(std::string_view path, std::string_view scheme = "https") const;

  private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
};

// A port on 127.0.0.1 on which nothing listens.
int UnusedPort();

}  // namespace lorvane::testing

// A web site on 127.0.0.1 for tests: each path answers from a script of replies, one per request in
// turn (the last one repeats), or from a handler that sees the request; the site logs, counts and
// times the requests it gets. A path can be held: its requests wait until it is released, so a
// test can catch a task mid-run. Like real sites, it can throttle: answer one reply to every
// request beyond a number in flight, or to every request once it has served a number of them; and
// it keeps the number of requests in flight when each arrived. Replies can also misbehave on the
// wire (see Reply::Fault), for tests of what broken sites send.
// A small HTTP/1.1 server of its own (one connection per request), so that ThreadSanitizer sees
// every access the server makes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace lorvane::testing {

// A request as the site received it.
struct Request {
    std::string method;
    std::string path;   // the target without its query
    std::string query;  // what followed "?", without it
    std::string head;   // the request line and the header lines, as sent
    std::string body;

    // The value of the first header called `name` (in any case), blanks trimmed; empty if none.
    std::string Header(std::string_view name) const;
};

struct Reply {
    // How the answer goes wrong on the wire.
    enum class Fault {
        kNone,
        kDrop,     // the connection is closed without an answer
        kCutBody,  // the header block and half the body are sent, then the connection is closed
        kStall,  // the header block is sent, then nothing: the connection stays until the peer goes
        kTrickle,  // the body goes out two bytes a second
    };

    int status = 200;
    std::string body{};
    // Sent after the site's own Content-Type (text/html), Content-Length and Connection headers,
    // each of which a header of the same name here replaces.
    std::vector<std::pair<std::string, std::string>> headers{};
    std::chrono::milliseconds delay{0};  // the site takes this long to answer
    Fault fault = Fault::kNone;
    bool chunked = false;  // the body in chunked transfer encoding, without a Content-Length
    std::string raw{};     // when not empty, exactly these bytes are the answer
};

// A 200 page of this type.
Reply Page(std::string body, std::string type = "text/html");
// A redirect to `location`.
Reply Redirect(std::string location, int status = 302);

class TestSite {
  public:
    using Clock = std::chrono::steady_clock;
    using Handler = std::function<Reply(const Request&)>;

    TestSite();
    ~TestSite();
    TestSite(const TestSite&) = delete;
    TestSite& operator=(const TestSite&) = delete;

    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string Address(const std::string& path) const { return Root() + path; }

    // A new script for `path`; its requests are counted afresh.
    void Serve(const std::string& path, std::vector<Reply> replies);
    void Serve(const std::string& path, Reply reply);
    // Replies made for each request to `path` by `handler` (on the site's threads).
    void Handle(const std::string& path, Handler handler);

    int Hits(const std::string& path) const;
    int TotalHits() const;
    std::vector<Clock::time_point> HitTimes(const std::string& path) const;
    // Every request so far, in the order they arrived.
    std::vector<Request> Requests() const;
    // Requests to `path` whose connection has ended at both ends: the client has read the answer
    // and closed it, or the connection was dropped, or the client left.
    int Ended(const std::string& path) const;

    // Requests to `path` wait until Release.
    void Hold(const std::string& path);
    void Release(const std::string& path);
    void ReleaseAll();

    // Requests that arrive while `limit` others are in flight get `refusal` instead.
    void LimitInFlight(int limit, Reply refusal);
    // Once `count` more requests have been answered from their scripts, every request gets
    // `refusal`; a negative count ends the refusing.
    void RefuseAfter(int count, Reply refusal);
    // For every request in arrival order, the requests in flight then, itself included.
    std::vector<int> InFlightAtArrivals() const;

    // Waits (at most 10 s) until `path` has had `count` requests.
    bool WaitForHits(const std::string& path, int count);
    // Waits (at most 10 s) until `count` requests to `path` have ended.
    bool WaitForEnded(const std::string& path, int count);

  private:
    void AcceptLoop();
    void ServeConnection(int connection);
    Reply Answer(const Request& request);
    void Send(int connection, const Reply& reply);
    // Waits up to `span` while the client stays connected; false once it has gone (or the site
    // is closing).
    static bool ClientStaysFor(int connection, std::chrono::milliseconds span);
    void Forget(int connection);

    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // only the acceptor adds; joined after it has ended
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closing_ = false;
    std::set<int> open_;  // connections not yet closed, shut down when the site closes
    std::map<std::string, std::vector<Reply>> scripts_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, std::vector<Clock::time_point>> hits_;
    std::map<std::string, int> ended_;
    std::vector<Request> requests_;
    std::set<std::string> held_;
    int inFlight_ = 0;
    std::vector<int> inFlightAtArrivals_;
    int inFlightLimit_ = 0;  // 0: no limit
    Reply inFlightRefusal_;
    int refuseAfter_ = -1;
    int served_ = 0;  // requests answered from their scripts
    Reply refusal_;
};

}  // namespace lorvane::testing

// A web site on 127.0.0.1 for download tests: each path answers from a script of replies, one per
// request in turn (the last one repeats), and the site counts and times the requests it gets. A
// path can be held: its requests wait until it is released, so a test can catch a task mid-run.
// Like real sites, it can throttle: answer one reply to every request beyond a number in flight,
// or to every request once it has served a number of them; and it keeps the number of requests in
// flight when each arrived.
// A small HTTP/1.1 server of its own (one connection per request), so that ThreadSanitizer sees
// every access the server makes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lorvane::testing {

struct Reply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};  // the site takes this long to answer
    bool drop = false;                   // the connection is closed without an answer
};

inline Reply Page(std::string body) {
    return Reply{200, std::move(body), {}};
}

class TestSite {
  public:
    using Clock = std::chrono::steady_clock;

    TestSite() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 128);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    ~TestSite() {
        ReleaseAll();
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);  // wakes the blocked accept
        acceptor_.join();
        ::close(listener_);
        for (std::thread& connection : connections_) connection.join();
    }

    TestSite(const TestSite&) = delete;
    TestSite& operator=(const TestSite&) = delete;

    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string Address(const std::string& path) const { return Root() + path; }

    // A new script for `path`; its requests are counted afresh.
    void Serve(const std::string& path, std::vector<Reply> replies) {
        std::lock_guard lock(mutex_);
        scripts_[path] = std::move(replies);
        hits_.erase(path);
    }
    void Serve(const std::string& path, Reply reply) { Serve(path, std::vector<Reply>{reply}); }

    int Hits(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto found = hits_.find(path);
        return found == hits_.end() ? 0 : static_cast<int>(found->second.size());
    }
    int TotalHits() const {
        std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto& [path, times] : hits_) total += static_cast<int>(times.size());
        return total;
    }
    std::vector<Clock::time_point> HitTimes(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto found = hits_.find(path);
        return found == hits_.end() ? std::vector<Clock::time_point>{} : found->second;
    }

    // Requests to `path` wait until Release.
    void Hold(const std::string& path) {
        std::lock_guard lock(mutex_);
        held_.insert(path);
    }
    void Release(const std::string& path) {
        {
            std::lock_guard lock(mutex_);
            held_.erase(path);
        }
        changed_.notify_all();
    }
    void ReleaseAll() {
        {
            std::lock_guard lock(mutex_);
            held_.clear();
        }
        changed_.notify_all();
    }

    // Requests that arrive while `limit` others are in flight get `refusal` instead.
    void LimitInFlight(int limit, Reply refusal) {
        std::lock_guard lock(mutex_);
        inFlightLimit_ = limit;
        inFlightRefusal_ = std::move(refusal);
    }
    // Once `count` more requests have been answered from their scripts, every request gets
    // `refusal`; a negative count ends the refusing.
    void RefuseAfter(int count, Reply refusal) {
        std::lock_guard lock(mutex_);
        refuseAfter_ = count < 0 ? -1 : served_ + count;
        refusal_ = std::move(refusal);
    }
    // For every request in arrival order, the requests in flight then, itself included.
    std::vector<int> InFlightAtArrivals() const {
        std::lock_guard lock(mutex_);
        return inFlightAtArrivals_;
    }

    // Waits (at most 10 s) until `path` has had `count` requests.
    bool WaitForHits(const std::string& path, int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            auto found = hits_.find(path);
            return found != hits_.end() && static_cast<int>(found->second.size()) >= count;
        });
    }

  private:
    void AcceptLoop() {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                if (errno == EINTR && !stopping_) continue;
                return;
            }
            connections_.emplace_back([this, connection] { Serve(connection); });
        }
    }

    void Serve(int connection) {
        timeval timeout{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
        }
        // "GET /path?query HTTP/1.1": the path is the target without its query.
        const size_t start = request.find(' ') + 1;
        const size_t end = request.find_first_of(" ?", start);
        if (start > 0 && end != std::string::npos) {
            const std::string answer = Answer(request.substr(start, end - start));
            for (size_t sent = 0; sent < answer.size();) {
                const ssize_t put =
                    ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (put <= 0) break;
                sent += static_cast<size_t>(put);
            }
        }
        ::close(connection);
    }

    // The bytes to send; empty to drop the connection.
    std::string Answer(const std::string& path) {
        Reply reply{404, "<html>not found</html>", {}};
        {
            std::unique_lock lock(mutex_);
            std::vector<Clock::time_point>& times = hits_[path];
            times.push_back(Clock::now());
            const size_t number = times.size();
            inFlightAtArrivals_.push_back(++inFlight_);
            changed_.notify_all();
            // The wait lets the lock go: a new script for the path may drop `times` meanwhile.
            changed_.wait(lock, [&] { return held_.count(path) == 0; });
            auto script = scripts_.find(path);
            if (inFlightLimit_ > 0 && inFlight_ > inFlightLimit_) {
                reply = inFlightRefusal_;
            } else if (refuseAfter_ >= 0 && served_ >= refuseAfter_) {
                reply = refusal_;
            } else if (script != scripts_.end() && !script->second.empty()) {
                reply = script->second[std::min(number, script->second.size()) - 1];
                ++served_;
            }
        }
        std::this_thread::sleep_for(reply.delay);
        {
            std::lock_guard lock(mutex_);
            --inFlight_;
        }
        if (reply.drop) return {};
        std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                             ReasonOf(reply.status) + "\r\nContent-Type: text/html\r\n" +
                             "Content-Length: " + std::to_string(reply.body.size()) +
                             "\r\nConnection: close\r\n";
        for (const auto& [name, value] : reply.headers) answer += name + ": " + value + "\r\n";
        return answer + "\r\n" + reply.body;
    }

    static std::string ReasonOf(int status) {
        switch (status) {
            case 200:
                return "OK";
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

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // only the acceptor adds; joined after it has ended
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::vector<Reply>> scripts_;
    std::map<std::string, std::vector<Clock::time_point>> hits_;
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

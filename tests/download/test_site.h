// A web site on 127.0.0.1 for download tests: each path answers from a script of replies, one per
// request in turn (the last one repeats), and the site counts and times the requests it gets. A
// path can be held: its requests wait until it is released, so a test can catch a task mid-run.
#pragma once

#include <httplib.h>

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
};

inline Reply Page(std::string body) {
    return Reply{200, std::move(body), {}};
}

class TestSite {
  public:
    using Clock = std::chrono::steady_clock;

    TestSite() {
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Answer(request.path, response);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~TestSite() {
        ReleaseAll();
        server_.stop();
        thread_.join();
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

    // Waits (at most 10 s) until `path` has had `count` requests.
    bool WaitForHits(const std::string& path, int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            auto found = hits_.find(path);
            return found != hits_.end() && static_cast<int>(found->second.size()) >= count;
        });
    }

  private:
    void Answer(const std::string& path, httplib::Response& response) {
        Reply reply{404, "<html>not found</html>", {}};
        {
            std::unique_lock lock(mutex_);
            auto& times = hits_[path];
            times.push_back(Clock::now());
            changed_.notify_all();
            changed_.wait(lock, [&] { return held_.count(path) == 0; });
            auto script = scripts_.find(path);
            if (script != scripts_.end() && !script->second.empty()) {
                reply = script->second[std::min(times.size(), script->second.size()) - 1];
            }
        }
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        response.set_content(reply.body, "text/html");
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::vector<Reply>> scripts_;
    std::map<std::string, std::vector<Clock::time_point>> hits_;
    std::set<std::string> held_;
};

}  // namespace lorvane::testing

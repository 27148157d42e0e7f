// A function run in a forked copy of the test program, for what has to happen in a process of its
// own, such as a writer killed part-way. Fork only where the test program runs no other thread.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace lorvane::testing {

class ForkedChild {
  public:
    // The child runs `body` and exits with its result.
    explicit ForkedChild(const std::function<int()>& body) {
        pid_ = ::fork();
        if (pid_ == 0) ::_exit(body());
    }
    ~ForkedChild() {
        if (!waited_) {
            Kill();
            Wait();
        }
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    pid_t Pid() const { return pid_; }
    void Kill(int signal = SIGKILL) { ::kill(pid_, signal); }

    // The exit status; 128 + the signal's number when a signal ended the child. Once it has
    // returned, the child's pid is free: no process of that pid is running.
    int Wait() {
        if (!waited_) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            waited_ = true;
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    bool waited_ = false;
    int status_ = -1;
};

// A pid that no process has: that of a child that has ended and been waited for.
inline pid_t EndedProcessId() {
    ForkedChild child([] { return 0; });
    child.Wait();
    return child.Pid();
}

}  // namespace lorvane::testing

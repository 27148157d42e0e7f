// Runs the built lorvane-cli as a child process in a given working directory, with standard output
// and standard error captured (standard error optionally on a pseudo-terminal, as a user sees it)
// and environment variables optionally set ("NAME=value").
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/files/file_io.h"
#include "support/eventually.h"

namespace lorvane::testing {

class CliProcess {
  public:
    CliProcess(const std::vector<std::string>& args, const std::filesystem::path& workDir,
               bool stderrOnTerminal = false, const std::vector<std::string>& environment = {})
        : outputDir_(workDir.parent_path()), onTerminal_(stderrOnTerminal) {
        // Made before the fork: the child of a threaded process should only exec.
        std::vector<std::string> variables = Environment(environment);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        const std::filesystem::path out = outputDir_ / "cli.stdout";
        const std::filesystem::path err = outputDir_ / "cli.stderr";
        int terminal = -1;
        int terminalChild = -1;
        if (stderrOnTerminal) ::openpty(&terminal, &terminalChild, nullptr, nullptr, nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(workDir.c_str()) != 0) ::_exit(127);
            if (stderrOnTerminal) ::close(terminal);
            int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int errFd = stderrOnTerminal ? terminalChild
                                         : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(outFd, STDOUT_FILENO);
            ::dup2(errFd, STDERR_FILENO);
            std::vector<char*> argv;
            std::string binary = LORVANE_CLI_PATH;
            argv.push_back(binary.data());
            std::vector<std::string> copies = args;
            for (std::string& arg : copies) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execve(binary.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        if (stderrOnTerminal) {
            ::close(terminalChild);
            reader_ = std::thread([this, terminal] {
                char buffer[4096];
                for (;;) {
                    ssize_t got = ::read(terminal, buffer, sizeof buffer);
                    if (got <= 0) break;  // EIO once the child has closed its side
                    terminalText_.append(buffer, static_cast<size_t>(got));
                }
                ::close(terminal);
            });
        }
    }

    ~CliProcess() {
        if (!waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }

    void Signal(int signal) { ::kill(pid_, signal); }

    // Wait, but a child still running after `guard` is killed first (a test's guard, not a limit
    // of the program's).
    int Wait(std::chrono::seconds guard) {
        const bool ended = Eventually(
            [this] {
                siginfo_t info{};
                return ::waitid(P_PID, static_cast<id_t>(pid_), &info,
                                WEXITED | WNOHANG | WNOWAIT) == 0 &&
                       info.si_pid == pid_;
            },
            guard);
        if (!ended) Signal(SIGKILL);
        return Wait();
    }

    // The exit status; 128 + the signal's number when a signal ended the child.
    int Wait() {
        if (!waited_) {
            int status = 0;
            rusage usage{};
            ::wait4(pid_, &status, 0, &usage);
            peakMemoryKb_ = usage.ru_maxrss;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            waited_ = true;
            if (reader_.joinable()) reader_.join();
        }
        return exitCode_;
    }

    // The child's peak resident memory in KiB, once Wait has returned.
    long PeakMemoryKb() const { return peakMemoryKb_; }

    std::string Stdout() const { return ReadWholeFile(outputDir_ / "cli.stdout").value_or(""); }
    // On a terminal: what the terminal received, complete once Wait has returned.
    std::string Stderr() const {
        return onTerminal_ ? terminalText_ : ReadWholeFile(outputDir_ / "cli.stderr").value_or("");
    }

  private:
    // This process's environment with `changes` made.
    static std::vector<std::string> Environment(const std::vector<std::string>& changes) {
        std::vector<std::string> variables;
        auto name = [](const std::string& variable) {
            return variable.substr(0, variable.find('='));
        };
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string kept = *variable;
            const bool changed =
                std::any_of(changes.begin(), changes.end(),
                            [&](const std::string& c) { return name(c) == name(kept); });
            if (!changed) variables.push_back(kept);
        }
        variables.insert(variables.end(), changes.begin(), changes.end());
        return variables;
    }

    std::filesystem::path outputDir_;
    bool onTerminal_;
    pid_t pid_ = -1;
    bool waited_ = false;
    int exitCode_ = -1;
    long peakMemoryKb_ = 0;
    std::thread reader_;
    std::string terminalText_;
};

}  // namespace lorvane::testing

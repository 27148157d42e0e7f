// The download's thread pool: core workers that wait for work without limit, a manager thread that
// adds extra workers one at a time while more tasks are in flight than there are workers, extra
// workers that leave after an idle time-out, a pause gate, and four stop modes. Tasks run in the
// order they were posted.
#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace lorvane {

class WorkerPool {
public:
    using Procedure = std::function<void(int first, int second)>;
    // Runs pending window events while Create or Stop waits, when they are asked to pump events.
    using EventPump = std::function<void()>;

    enum PoolState { kStopped = 0, kRunning = 1, kCreating = 2, kStopping = 3 };

    WorkerPool();
    ~WorkerPool();  // Stop in mode 2
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Omitted arguments take the defaults: 5 core workers, at most 20, 10000 ms idle time-out, no
    // event pumping, the system's stack size.
    bool Create(std::optional<int> initialThreads = {}, std::optional<int> maxThreads = {},
                std::optional<int> idleTimeoutMs = {}, std::optional<bool> pumpEvents = {},
                std::optional<int> stackSize = {});
    // Mode 0 drops queued tasks and waits, 1 runs them first and waits, 2 drops and returns at
    // once, 3 runs them first and returns at once.
    bool Stop(std::optional<int> mode = {}, std::optional<int> timeoutMs = {},
              std::optional<bool> pumpEvents = {});
    bool Pause();
    bool Resume();
    bool WaitUntilNotPaused(std::optional<int> timeoutMs = {});
    bool Post(Procedure procedure, int first = 0, int second = 0);
    bool WaitForFinishedTask(std::optional<int> timeoutMs = {}, bool pumpEvents = false);

    int IdleWorkerCount() const;
    int BusyCount() const;
    int QueuedCount() const;
    int ThreadCount() const;
    int MaxThreads() const;
    bool IsIdle() const;
    int State() const;

    void SetMaxThreads(int count);
    void SetIdleTimeout(int milliseconds);
    void SetStackSize(int bytes);
    void SetEventPump(EventPump pump);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lorvane

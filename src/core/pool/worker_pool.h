// The download's thread pool: core workers that wait for work without limit, a manager thread that
// adds extra workers one at a time while more tasks are in flight than there are workers, extra
// workers that leave after an idle time-out, a pause gate, and four stop modes. Tasks run in the
// order they were posted.
//
// Every thread holds the pool's shared state, so destroying a pool (a stop in mode 2) while tasks
// still run is safe: the threads finish and free the state when the last one has left. A task that
// calls Stop in mode 0 or 1 waits for itself; give those modes a time-out there. The stack size is
// settled and reported but threads get the system's default size, which the chapter task's
// libraries need.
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
    // The most workers a pool created with the defaults has.
    static constexpr int kDefaultMaxThreads = 20;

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
    // Waits until no task is queued or running: true then, false when the time-out passes or the
    // pool is not running. Unlike waiting for each finished task, the waiter is woken once.
    bool WaitUntilIdle(std::optional<int> timeoutMs = {});

    int IdleWorkerCount() const;
    int BusyCount() const;
    int QueuedCount() const;
    // Tasks a worker has taken that have not begun: while the pool is paused, those held at its
    // gate. They count as queued too.
    int HeldCount() const;
    int ThreadCount() const;
    int MaxThreads() const;
    int IdleTimeoutMs() const;
    int StackSize() const;
    bool IsIdle() const;
    int State() const;

    // Ignored unless the pool is running. Below 1 becomes 1; wakes the manager when the pool may
    // grow now.
    void SetMaxThreads(int count);
    // Ignored unless running. Below 100 becomes 100.
    void SetIdleTimeout(int milliseconds);
    // Ignored unless running. Settled as by Create: a non-zero value below 8192 becomes 8192,
    // others round down to a multiple of 4096 (12288 stays, 20000 becomes 16384).
    void SetStackSize(int bytes);
    void SetEventPump(EventPump pump);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lorvane

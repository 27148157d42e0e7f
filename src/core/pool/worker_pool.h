// The download's thread pool: core workers that wait for work without limit, a manager thread that
// adds extra workers one at a time while more tasks are in flight than there are workers, extra
// workers that leave after an idle time-out, a pause gate, and four stop modes. Tasks run in the
// order they were posted.
//
// Every thread holds the pool's shared state, so destroying a pool (a stop that drops what is
// queued) while tasks still run is safe: the threads finish and free the state when the last one
// has left. A task that calls Stop in a waiting mode waits for itself; give those a time-out there.
// The stack size asked of Create is settled and reported, but threads get the system's default
// size, which the chapter task's libraries need.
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
    // What Stop does with the tasks queued, and whether it waits for the workers to leave.
    enum class StopMode {
        kDropQueuedAndWait = 0,
        kRunQueuedAndWait = 1,
        kDropQueued = 2,  // returns at once
        kRunQueued = 3,   // returns at once
    };
    // The most workers a pool created with the defaults has.
    static constexpr int kDefaultMaxThreads = 20;

    WorkerPool();
    ~WorkerPool();  // Stop(StopMode::kDropQueued)
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Omitted arguments take the defaults: 5 core workers, at most 20, 10000 ms idle time-out, no
    // event pumping, the system's stack size.
    bool Create(std::optional<int> initialThreads = {}, std::optional<int> maxThreads = {},
                std::optional<int> idleTimeoutMs = {}, std::optional<bool> pumpEvents = {},
                std::optional<int> stackSize = {});
    // An omitted mode is kDropQueuedAndWait. A waiting stop gives up after `timeoutMs` when given.
    bool Stop(std::optional<StopMode> mode = {}, std::optional<int> timeoutMs = {},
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
    void SetEventPump(EventPump pump);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lorvane

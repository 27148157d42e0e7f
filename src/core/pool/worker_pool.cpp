#include "core/pool/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace lorvane {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds kPollSlice{20};
constexpr int kDefaultThreads = 5;
constexpr int kDefaultIdleTimeoutMs = 10000;
constexpr int kMinIdleTimeoutMs = 100;
constexpr int kMinStackSize = 8192;
constexpr int kStackGranularity = 4096;
constexpr int kManagerStopSlices = 21;
constexpr int kFailedCreateSlices = 11;
constexpr int kMaxStartFailures = 5;

// A signal in the manner of the platform's events: an auto-reset event lets one waiter through and
// clears itself, a manual-reset event stays set until reset. Setting a set event and passing an
// open one take no lock: the gate and the done event are touched once per task.
class Event {
  public:
    Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}

    void Set() {
        if (set_.exchange(true)) return;  // already set: its waiters were woken then
        {
            // Waiters test the flag under the lock, so none can miss this change.
            std::lock_guard lock(mutex_);
        }
        if (manualReset_) {
            changed_.notify_all();
        } else {
            changed_.notify_one();
        }
    }

    void Reset() { set_.store(false); }

    // True when the event was set within the time-out (none: no limit).
    bool Wait(std::optional<Milliseconds> timeout = {}) {
        if (Pass()) return true;
        std::unique_lock lock(mutex_);
        auto passed = [this] { return Pass(); };
        if (!timeout) {
            changed_.wait(lock, passed);
            return true;
        }
        return changed_.wait_for(lock, *timeout, passed);
    }

  private:
    // Whether a waiter may go on now; takes the signal of an auto-reset event.
    bool Pass() {
        if (manualReset_) return set_.load();
        bool expected = true;
        return set_.compare_exchange_strong(expected, false);
    }

    const bool manualReset_;
    std::atomic<bool> set_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// A queued task; the exit packet carries no procedure (Post refuses empty procedures).
struct Packet {
    WorkerPool::Procedure procedure;
    int first = 0;
    int second = 0;
};

// What outlives any one Create: the state, and which run is the current one.
struct PoolCore {
    std::atomic<int> state{WorkerPool::kStopped};
    std::atomic<uint64_t> currentRun{0};
};

// Everything one Create sets up and the last worker out releases: the queue, the events and the
// counts. Each thread holds the run it belongs to, so a thread that outlives its pool, or a late
// one from an earlier run, never touches freed or foreign state.
struct Run {
    Run(std::shared_ptr<PoolCore> poolCore, uint64_t runId)
        : core(std::move(poolCore)), id(runId) {}

    const std::shared_ptr<PoolCore> core;
    const uint64_t id;

    Event wake{false, false};
    Event started{false, false};
    Event done{false, false};
    Event idle{false, false};  // set by the worker that leaves the pool with nothing to do
    Event gate{true, true};    // clear while paused
    Event managerEnded{true, false};

    std::atomic<int> accepting{0};
    // Workers started and not yet gone, counted from before their thread is made, so that Stop
    // sends an exit packet to every one of them.
    std::atomic<int> threadCount{0};
    std::atomic<int> busyCount{0};
    std::atomic<int> queuedCount{0};
    std::atomic<int> heldCount{0};
    std::atomic<int> workersUp{0};  // workers that have begun their loop
    std::atomic<int> maxThreads{0};
    std::atomic<int> idleTimeoutMs{0};
    std::atomic<int> stackSize{0};

    bool IsRunning() const {
        return core->state.load() == WorkerPool::kRunning && core->currentRun.load() == id;
    }

    // Queues a packet behind all others; false once the run is released.
    bool Enqueue(Packet packet) {
        {
            std::lock_guard lock(queueMutex_);
            if (released_) return false;
            queue_.push_back(std::move(packet));
        }
        packetQueued_.notify_one();
        return true;
    }

    // The oldest packet, waiting up to `wait` (none: no limit); nothing on time-out.
    std::optional<Packet> Take(std::optional<Milliseconds> wait) {
        std::unique_lock lock(queueMutex_);
        auto hasPacket = [this] { return !queue_.empty(); };
        if (!wait) {
            packetQueued_.wait(lock, hasPacket);
        } else if (!packetQueued_.wait_for(lock, *wait, hasPacket)) {
            return std::nullopt;
        }
        Packet packet = std::move(queue_.front());
        queue_.pop_front();
        return packet;
    }

    // Counts one more extra worker when the pool may grow: running, below its maximum, and more
    // tasks in flight than workers.
    bool ReserveExtraWorker() {
        std::lock_guard lock(queueMutex_);
        int threads = threadCount.load();
        if (released_ || !IsRunning() || threads >= maxThreads.load() ||
            busyCount.load() + queuedCount.load() <= threads) {
            return false;
        }
        ++threadCount;
        return true;
    }

    // A worker leaves (or a counted worker never came up). The last one out releases the run.
    void WorkerLeaves() {
        std::deque<Packet> dropped;
        {
            std::lock_guard lock(queueMutex_);
            if (--threadCount > 0) return;
            released_ = true;
            dropped.swap(queue_);
        }
        Release();
    }

    // Drops what is queued, clears the counts and marks the pool stopped, once per run.
    void Release() {
        accepting = 0;
        busyCount = 0;
        queuedCount = 0;
        threadCount = 0;
        if (core->currentRun.load() == id) core->state.exchange(WorkerPool::kStopped);
        wake.Set();  // a waiting manager, or a waiting Stop, looks again
    }

    void ReleaseUnused() {
        {
            std::lock_guard lock(queueMutex_);
            released_ = true;
            queue_.clear();
        }
        Release();
    }

  private:
    std::mutex queueMutex_;
    std::condition_variable packetQueued_;
    std::deque<Packet> queue_;
    bool released_ = false;
};

void WorkerLoop(const std::shared_ptr<Run>& run, bool extra) {
    ++run->workersUp;
    run->started.Set();
    for (;;) {
        std::optional<Milliseconds> wait;
        if (extra) wait = Milliseconds(run->idleTimeoutMs.load());
        std::optional<Packet> packet = run->Take(wait);
        const bool holdsTask = packet && packet->procedure;
        if (holdsTask) ++run->heldCount;
        run->gate.Wait();  // a paused pool holds the worker here, with the packet it took
        if (holdsTask) --run->heldCount;
        if (run->accepting.load() != 1 || !packet || !packet->procedure) break;
        // Busy goes up before queued goes down: a task in flight is always counted.
        ++run->busyCount;
        --run->queuedCount;
        try {
            packet->procedure(packet->first, packet->second);
        } catch (...) {
            // A failing task ends; the worker and the counts stay sound.
        }
        packet.reset();  // what the task holds goes before the task counts as finished
        --run->busyCount;
        run->done.Set();
        if (run->queuedCount.load() == 0 && run->busyCount.load() == 0) run->idle.Set();
    }
    run->WorkerLeaves();
}

template <typename Body>
bool StartThread(Body body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// The caller has counted the worker already.
bool StartWorker(const std::shared_ptr<Run>& run, bool extra) {
    return StartThread([run, extra] { WorkerLoop(run, extra); });
}

void ManagerLoop(const std::shared_ptr<Run>& run) {
    run->wake.Wait();
    int failures = 0;
    while (run->IsRunning()) {
        if (run->ReserveExtraWorker()) {
            if (StartWorker(run, true)) {
                failures = 0;
                run->started.Wait(Milliseconds(run->threadCount.load() * 10 + 1000));
            } else {
                run->WorkerLeaves();
                if (++failures >= kMaxStartFailures) {
                    run->maxThreads = run->threadCount.load();  // stop growing
                    failures = 0;
                }
            }
        } else {
            run->wake.Wait();
        }
        run->gate.Wait();  // a paused pool does not grow
    }
    run->managerEnded.Set();
}

// A figure of the current run, 0 before the first Create.
template <typename Read>
int ReadRun(const std::shared_ptr<Run>& run, Read read) {
    return run ? read(*run) : 0;
}

// Whole pages of at least 8192 bytes, or 0 for the system's default.
int SettledStackSize(int bytes) {
    if (bytes != 0 && bytes < kMinStackSize) return kMinStackSize;
    return bytes - bytes % kStackGranularity;
}

}  // namespace

struct WorkerPool::Impl {
    std::shared_ptr<PoolCore> core = std::make_shared<PoolCore>();
    mutable std::mutex runMutex;
    std::shared_ptr<Run> run;  // the latest Create's; kept after a stop for its settings
    EventPump pump;
    uint64_t runsMade = 0;  // touched only by Create, which holds the pool in state 2

    std::shared_ptr<Run> CurrentRun() const {
        std::lock_guard lock(runMutex);
        return run;
    }
    // The current run, when the pool is running.
    std::shared_ptr<Run> RunningRun() const {
        std::shared_ptr<Run> current = CurrentRun();
        return current && current->IsRunning() ? current : nullptr;
    }
    void PumpIf(bool wanted) const {
        if (wanted && pump) pump();
    }
};

WorkerPool::WorkerPool() : impl_(std::make_unique<Impl>()) {}

WorkerPool::~WorkerPool() {
    Stop(StopMode::kDropQueued);
}

bool WorkerPool::Create(std::optional<int> initialThreads, std::optional<int> maxThreads,
                        std::optional<int> idleTimeoutMs, std::optional<bool> pumpEvents,
                        std::optional<int> stackSize) {
    Impl& pool = *impl_;
    int expected = kStopped;
    if (!pool.core->state.compare_exchange_strong(expected, kCreating)) return false;

    int threads = std::max(initialThreads.value_or(kDefaultThreads), 1);
    int limit = std::max(maxThreads.value_or(WorkerPool::kDefaultMaxThreads), threads);
    int idle = idleTimeoutMs ? std::max(*idleTimeoutMs, kMinIdleTimeoutMs) : kDefaultIdleTimeoutMs;
    bool pump = pumpEvents.value_or(false);

    auto run = std::make_shared<Run>(pool.core, ++pool.runsMade);
    run->maxThreads = limit;
    run->idleTimeoutMs = idle;
    run->stackSize = SettledStackSize(stackSize.value_or(0));
    {
        std::lock_guard lock(pool.runMutex);
        pool.run = run;
    }
    pool.core->currentRun = run->id;
    if (!StartThread([run] { ManagerLoop(run); })) {
        run->ReleaseUnused();
        return false;
    }
    run->accepting = 1;

    int startedTally = 0;
    int failures = 0;
    for (int turn = 0; turn < threads && failures < kMaxStartFailures; ++turn) {
        ++run->threadCount;
        if (StartWorker(run, false)) {
            ++startedTally;
            failures = 0;
        } else {
            --run->threadCount;
            ++failures;
        }
        pool.PumpIf(pump);
    }

    if (startedTally > 0) {
        auto deadline = Clock::now() + Milliseconds(startedTally * 10 + 1000);
        for (;;) {
            bool signalled = run->started.Wait(kPollSlice);
            if ((signalled && run->workersUp.load() >= startedTally) || Clock::now() > deadline) {
                break;
            }
            pool.PumpIf(pump);
        }
    }
    if (run->threadCount.load() > 0) {
        pool.core->state.exchange(kRunning);
        return true;
    }

    // No worker came up: let the manager see that the pool is not running, then undo everything.
    run->wake.Set();
    for (int slice = 0; slice < kFailedCreateSlices && !run->managerEnded.Wait(kPollSlice);
         ++slice) {
        pool.PumpIf(pump);
    }
    run->ReleaseUnused();
    return false;
}

bool WorkerPool::Stop(std::optional<StopMode> mode, std::optional<int> timeoutMs,
                      std::optional<bool> pumpEvents) {
    Impl& pool = *impl_;
    int expected = kRunning;
    if (!pool.core->state.compare_exchange_strong(expected, kStopping)) {
        return expected == kStopped;  // nothing to stop; false while a Create or Stop is under way
    }
    std::shared_ptr<Run> run = pool.CurrentRun();
    const StopMode stopMode = mode.value_or(StopMode::kDropQueuedAndWait);
    const bool dropQueued =
        stopMode == StopMode::kDropQueuedAndWait || stopMode == StopMode::kDropQueued;
    bool pump = pumpEvents.value_or(false);
    if (dropQueued) run->accepting = 0;
    run->done.Set();
    run->idle.Set();
    run->started.Set();
    run->wake.Set();
    run->gate.Set();  // ends a pause, so held workers move on

    for (int slice = 0; slice < kManagerStopSlices && !run->managerEnded.Wait(kPollSlice);
         ++slice) {
        pool.PumpIf(pump);
    }
    pool.PumpIf(pump);

    // Exit packets queue behind the tasks: the modes that run them do so first.
    int exits = run->threadCount.load() + 1;
    for (int k = 1; k <= exits; ++k) {
        run->Enqueue(Packet{});
        if (k % 100 == 0) pool.PumpIf(pump);
    }
    if (stopMode == StopMode::kDropQueued || stopMode == StopMode::kRunQueued) return true;

    int timeout = timeoutMs.value_or(0);
    auto begin = Clock::now();
    while (pool.core->state.load() == kStopping) {
        if (timeout > 0 && Clock::now() - begin > Milliseconds(timeout)) return false;
        run->wake.Wait(kPollSlice);
        pool.PumpIf(pump);
    }
    return true;
}

bool WorkerPool::Pause() {
    std::shared_ptr<Run> run = impl_->RunningRun();
    if (!run) return false;
    run->gate.Reset();
    return true;
}

bool WorkerPool::Resume() {
    std::shared_ptr<Run> run = impl_->RunningRun();
    if (!run) return false;
    run->gate.Set();
    return true;
}

bool WorkerPool::WaitUntilNotPaused(std::optional<int> timeoutMs) {
    std::shared_ptr<Run> run = impl_->RunningRun();
    if (!run) return false;
    if (!timeoutMs) return run->gate.Wait();
    return run->gate.Wait(Milliseconds(std::max(*timeoutMs, 0)));
}

bool WorkerPool::Post(Procedure procedure, int first, int second) {
    std::shared_ptr<Run> run = impl_->RunningRun();
    if (!run || !procedure) return false;
    ++run->queuedCount;
    if (!run->Enqueue(Packet{std::move(procedure), first, second})) {
        --run->queuedCount;
        return false;
    }
    int threads = run->threadCount.load();
    if (threads < run->maxThreads.load() &&
        threads < run->busyCount.load() + run->queuedCount.load()) {
        run->wake.Set();
    }
    return true;
}

bool WorkerPool::WaitForFinishedTask(std::optional<int> timeoutMs, bool pumpEvents) {
    std::shared_ptr<Run> run = impl_->RunningRun();
    if (!run) return false;
    if (!pumpEvents) {
        if (!timeoutMs) return run->done.Wait();
        return run->done.Wait(Milliseconds(std::max(*timeoutMs, 0)));
    }
    auto begin = Clock::now();
    for (;;) {
        if (run->done.Wait(kPollSlice)) return true;
        if (timeoutMs && Clock::now() - begin >= Milliseconds(*timeoutMs)) return false;
        impl_->PumpIf(true);
    }
}

bool WorkerPool::WaitUntilIdle(std::optional<int> timeoutMs) {
    std::shared_ptr<Run> run = impl_->RunningRun();
    if (!run) return false;
    const auto deadline = Clock::now() + Milliseconds(std::max(timeoutMs.value_or(0), 0));
    while (!IsIdle()) {
        // The event may be left over from a moment the pool was idle before more was posted.
        if (!timeoutMs) {
            run->idle.Wait();
        } else if (!run->idle.Wait(
                       std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()))) {
            return IsIdle();
        }
    }
    return true;
}

int WorkerPool::IdleWorkerCount() const {
    return ReadRun(impl_->CurrentRun(),
                   [](const Run& run) { return run.threadCount.load() - run.busyCount.load(); });
}

int WorkerPool::BusyCount() const {
    return ReadRun(impl_->CurrentRun(), [](const Run& run) { return run.busyCount.load(); });
}

int WorkerPool::QueuedCount() const {
    return ReadRun(impl_->CurrentRun(), [](const Run& run) { return run.queuedCount.load(); });
}

int WorkerPool::HeldCount() const {
    return ReadRun(impl_->CurrentRun(), [](const Run& run) { return run.heldCount.load(); });
}

int WorkerPool::ThreadCount() const {
    return ReadRun(impl_->CurrentRun(), [](const Run& run) { return run.threadCount.load(); });
}

int WorkerPool::MaxThreads() const {
    return ReadRun(impl_->CurrentRun(), [](const Run& run) { return run.maxThreads.load(); });
}

int WorkerPool::IdleTimeoutMs() const {
    return ReadRun(impl_->CurrentRun(), [](const Run& run) { return run.idleTimeoutMs.load(); });
}

int WorkerPool::StackSize() const {
    return ReadRun(impl_->CurrentRun(), [](const Run& run) { return run.stackSize.load(); });
}

bool WorkerPool::IsIdle() const {
    std::shared_ptr<Run> run = impl_->CurrentRun();
    if (!run) return true;
    // Queued first: a worker raises busy before it lowers queued, so this order never sees a
    // task in flight as neither.
    return run->queuedCount.load() == 0 && run->busyCount.load() == 0;
}

int WorkerPool::State() const {
    return impl_->core->state.load();
}

void WorkerPool::SetMaxThreads(int count) {
    std::shared_ptr<Run> run = impl_->RunningRun();
    if (!run) return;
    run->maxThreads = std::max(count, 1);
    int threads = run->threadCount.load();
    if (threads < run->maxThreads.load() &&
        run->busyCount.load() + run->queuedCount.load() > threads) {
        run->wake.Set();
    }
}

void WorkerPool::SetIdleTimeout(int milliseconds) {
    std::shared_ptr<Run> run = impl_->RunningRun();
    if (run) run->idleTimeoutMs = std::max(milliseconds, kMinIdleTimeoutMs);
}

void WorkerPool::SetEventPump(EventPump pump) {
    impl_->pump = std::move(pump);
}

}  // namespace lorvane

/*
 * Exercises WorkerPool through its public calls: Create with its defaults and clamped arguments,
 * setters that act only while running, growth up to MaxThreads when queued tasks outnumber idle
 * workers, and shrinking back to the initial workers after the idle time-out. Tests also cover
 * pausing, where workers hold a taken task at a gate, and the idle and wait queries. The four stop
 * modes, stops that time out, and destruction of a busy pool are checked too. Tasks are posted as
 * Procedure callables taking two ints. Timing-dependent states are observed with Eventually and
 * HoldsThroughout rather than fixed sleeps.
 */
#include "core/pool/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "support/eventually.h"

namespace lorvane {
namespace {

using namespace std::chrono_literals;

using testing::Eventually;
using testing::HoldsThroughout;
using StopMode = WorkerPool::StopMode;

// Tasks that block until the test opens them, and tasks that only count. Shared, so that a task
// may outlive the pool and the test's stack frame.
struct Tasks {
    // One count: a single count_down releases every Blocking task at once, and later waits pass
    // straight through.
    std::latch release{1};
    std::atomic<int> started{0};
    std::atomic<int> ran{0};

    // The lambda holds a share of Tasks, so use_count shows whether the pool still holds a task;
    // started rises before the wait so a test can see a task has begun, ran only after release.
    WorkerPool::Procedure Blocking(const std::shared_ptr<Tasks>& self) {
        return [self](int, int) {
            ++self->started;
            self->release.wait();
            ++self->ran;
        };
    }
    WorkerPool::Procedure Counting(const std::shared_ptr<Tasks>& self) {
        return [self](int, int) { ++self->ran; };
    }
};

TEST(WorkerPool, DefaultsAndCreateOnARunningPool) {
    WorkerPool pool;
    ASSERT_TRUE(pool.Create());
    EXPECT_EQ(pool.State(), WorkerPool::kRunning);
    // Create with no arguments gives 5 workers, at most 20, a 10000 ms idle time-out and stack
    // size 0.
    EXPECT_EQ(pool.ThreadCount(), 5);
    EXPECT_EQ(pool.IdleWorkerCount(), 5);
    EXPECT_EQ(pool.MaxThreads(), 20);
    EXPECT_EQ(pool.IdleTimeoutMs(), 10000);
    EXPECT_EQ(pool.StackSize(), 0);
    EXPECT_TRUE(pool.IsIdle());

    // Pausing first shows that the refused Create also leaves the pause in place.
    ASSERT_TRUE(pool.Pause());
    // Create on a pool that is already running fails and keeps the earlier settings.
    EXPECT_FALSE(pool.Create(1, 2, 500));
    EXPECT_EQ(pool.ThreadCount(), 5);
    EXPECT_EQ(pool.MaxThreads(), 20);
    EXPECT_EQ(pool.IdleTimeoutMs(), 10000);
    EXPECT_FALSE(pool.WaitUntilNotPaused(0));  // the gate stayed closed

    EXPECT_TRUE(pool.Stop(StopMode::kDropQueuedAndWait));
    EXPECT_EQ(pool.State(), WorkerPool::kStopped);
    EXPECT_EQ(pool.ThreadCount(), 0);
}

TEST(WorkerPool, CreateSettlesItsArguments) {
    struct Case {
        std::optional<int> initial, max, idle, stack;
        int threads, maxThreads, idleMs, stackSize;
    };
    // Traced rules: initial below 1 becomes 1; max below initial is raised to it (3, 2 gives 3);
    // idle below 100 becomes 100 (99 to 100, 101 kept); stack 0 stays 0, other sizes round down to
    // a multiple of 4096 with 8192 as the floor (12289 to 12288, 20000 to 16384, 5000 or -1 to
    // 8192); unset values take the defaults.
    const Case cases[] = {
        {0, {}, 50, 5000, 1, 20, 100, 8192}, {3, 2, {}, 12289, 3, 3, 10000, 12288},
        {-4, 0, 100, -1, 1, 1, 100, 8192},   {2, 4, 150, 20000, 2, 4, 150, 16384},
        {1, 1, 99, 10000, 1, 1, 100, 8192},  {1, 1, 101, 0, 1, 1, 101, 0},
    };
    WorkerPool pool;
    for (const Case& c : cases) {
        ASSERT_TRUE(pool.Create(c.initial, c.max, c.idle, {}, c.stack));
        EXPECT_EQ(pool.ThreadCount(), c.threads);
        EXPECT_EQ(pool.MaxThreads(), c.maxThreads);
        EXPECT_EQ(pool.IdleTimeoutMs(), c.idleMs);
        EXPECT_EQ(pool.StackSize(), c.stackSize);
        // Stopping lets the same object be created again with the next case.
        ASSERT_TRUE(pool.Stop(StopMode::kDropQueuedAndWait));
    }
}

TEST(WorkerPool, SettersClampAndActOnlyWhileRunning) {
    WorkerPool pool;
    ASSERT_TRUE(pool.Create(1));
    // Below 1 is stored as 1.
    const std::pair<int, int> maxThreads[] = {{0, 1}, {-3, 1}, {7, 7}};
    for (auto [given, stored] : maxThreads) {
        pool.SetMaxThreads(given);
        EXPECT_EQ(pool.MaxThreads(), stored) << given;
    }
    // Below 100 ms is stored as 100.
    const std::pair<int, int> idle[] = {{50, 100}, {-1, 100}, {250, 250}};
    for (auto [given, stored] : idle) {
        pool.SetIdleTimeout(given);
        EXPECT_EQ(pool.IdleTimeoutMs(), stored) << given;
    }
    ASSERT_TRUE(pool.Stop(StopMode::kDropQueuedAndWait));
    // Once stopped, setters change nothing: the last running values, 7 and 250, remain.
    pool.SetMaxThreads(3);
    pool.SetIdleTimeout(400);
    EXPECT_EQ(pool.MaxThreads(), 7);
    EXPECT_EQ(pool.IdleTimeoutMs(), 250);
}

TEST(WorkerPool, GrowsOnlyWhileTasksOutnumberWorkers) {
    auto tasks = std::make_shared<Tasks>();
    WorkerPool pool;
    ASSERT_TRUE(pool.Create(2, 4));
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(pool.Post(tasks->Blocking(tasks)));
    ASSERT_TRUE(Eventually([&] { return pool.BusyCount() == 2; }));
    // Two busy workers with nothing queued give the manager no reason to add a third.
    EXPECT_TRUE(HoldsThroughout([&] { return pool.ThreadCount() == 2; }, 100ms));

    // With both workers busy, a third task makes the pool add a worker.
    ASSERT_TRUE(pool.Post(tasks->Blocking(tasks)));
    EXPECT_TRUE(Eventually([&] { return pool.ThreadCount() == 3 && pool.BusyCount() == 3; }));

    for (int k = 0; k < 3; ++k) ASSERT_TRUE(pool.Post(tasks->Blocking(tasks)));
    // Six tasks, four workers at the maximum: four run and two wait in the queue.
    EXPECT_TRUE(Eventually([&] { return pool.BusyCount() == 4 && pool.QueuedCount() == 2; }));
    EXPECT_TRUE(HoldsThroughout([&] { return pool.ThreadCount() == 4; }, 100ms));  // the maximum
    EXPECT_EQ(pool.IdleWorkerCount(), 0);

    // Raising the maximum lets the manager grow again.
    pool.SetMaxThreads(5);
    // One queued task gets the fifth worker; the other stays queued.
    EXPECT_TRUE(Eventually([&] { return pool.ThreadCount() == 5 && pool.BusyCount() == 5; }));

    tasks->release.count_down();
    EXPECT_TRUE(Eventually([&] { return pool.IsIdle(); }));
    // All six ran: none of the queued tasks were lost.
    EXPECT_EQ(tasks->ran, 6);
    EXPECT_TRUE(pool.Stop(StopMode::kDropQueuedAndWait));
}

TEST(WorkerPool, ExtraWorkersLeaveAfterTheIdleTimeout) {
    auto tasks = std::make_shared<Tasks>();
    WorkerPool pool;
    // One initial worker, up to three, and a 100 ms idle time-out.
    ASSERT_TRUE(pool.Create(1, 3, 100));
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(pool.Post(tasks->Blocking(tasks)));
    ASSERT_TRUE(Eventually([&] { return pool.ThreadCount() == 3 && pool.BusyCount() == 3; }));
    tasks->release.count_down();
    // The two workers added for the load leave once idle for the time-out.
    EXPECT_TRUE(Eventually([&] { return pool.ThreadCount() == 1; }));
    // The core worker stays through three idle time-outs.
    EXPECT_TRUE(HoldsThroughout(
        [&] { return pool.ThreadCount() == 1 && pool.State() == WorkerPool::kRunning; }, 300ms));
    EXPECT_TRUE(pool.Stop(StopMode::kDropQueuedAndWait));
}

TEST(WorkerPool, IsIdleOnlyAfterThePostedTaskEnds) {
    WorkerPool pool;
    ASSERT_TRUE(pool.Create(2));
    // Repeated to catch a race: IsIdle must not turn true before the task has returned.
    for (int round = 0; round < 2000; ++round) {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        ASSERT_TRUE(pool.Post([finished](int, int) { *finished = true; }));
        while (!pool.IsIdle()) std::this_thread::yield();
        ASSERT_TRUE(*finished) << "idle before the task ended, round " << round;
        // A count of one means the pool had already destroyed the task's callable when it reported
        // idle.
        ASSERT_EQ(finished.use_count(), 1) << "the task's captures outlived it";
    }
    // A task held at the pause gate keeps the pool busy.
    auto tasks = std::make_shared<Tasks>();
    ASSERT_TRUE(pool.Pause());
    ASSERT_TRUE(pool.Post(tasks->Counting(tasks)));
    // HeldCount counts tasks a worker has taken but holds at the pause gate.
    ASSERT_TRUE(Eventually([&] { return pool.HeldCount() == 1; }));
    EXPECT_FALSE(pool.IsIdle());
    EXPECT_EQ(tasks->ran, 0);
    ASSERT_TRUE(pool.Resume());
    EXPECT_TRUE(pool.WaitUntilNotPaused());
    EXPECT_TRUE(Eventually([&] { return pool.IsIdle(); }));
    EXPECT_EQ(tasks->ran, 1);
    EXPECT_TRUE(pool.Stop(StopMode::kDropQueuedAndWait));
}

TEST(WorkerPool, WaitUntilIdleReturnsOnceEveryTaskEnded) {
    WorkerPool pool;
    // WaitUntilIdle fails at once on a pool that was never created.
    EXPECT_FALSE(pool.WaitUntilIdle(10));  // not running
    ASSERT_TRUE(pool.Create(3, 3));
    for (int round = 0; round < 200; ++round) {
        auto tasks = std::make_shared<Tasks>();
        for (int k = 0; k < 10; ++k) ASSERT_TRUE(pool.Post(tasks->Counting(tasks)));
        // Ten tasks over three workers, and the wait must not return before every one has run.
        ASSERT_TRUE(pool.WaitUntilIdle(5000));
        ASSERT_EQ(tasks->ran, 10) << "round " << round;
    }
    // A task that has not ended holds the wait to its time-out.
    auto tasks = std::make_shared<Tasks>();
    ASSERT_TRUE(pool.Post(tasks->Blocking(tasks)));
    // The blocking task keeps the pool busy, so a 50 ms wait runs out and returns false.
    EXPECT_FALSE(pool.WaitUntilIdle(50));
    tasks->release.count_down();
    EXPECT_TRUE(pool.WaitUntilIdle());
    EXPECT_EQ(tasks->ran, 1);
    EXPECT_TRUE(pool.Stop(StopMode::kDropQueuedAndWait));
}

TEST(WorkerPool, ThrowingTaskLeavesTheWorkerAndCountsSound) {
    auto tasks = std::make_shared<Tasks>();
    WorkerPool pool;
    ASSERT_TRUE(pool.Create(1, 1));
    // With MaxThreads 1 the counting task can only run if the worker keeps serving the queue after
    // the exception.
    ASSERT_TRUE(pool.Post([](int, int) { throw std::runtime_error("task failed"); }));
    ASSERT_TRUE(pool.Post(tasks->Counting(tasks)));
    EXPECT_TRUE(Eventually([&] { return pool.IsIdle(); }));
    EXPECT_EQ(tasks->ran, 1);
    EXPECT_EQ(pool.ThreadCount(), 1);
    EXPECT_TRUE(pool.Stop(StopMode::kDropQueuedAndWait));
}

TEST(WorkerPool, RunsTasksInPostedOrderWithTheirArguments) {
    WorkerPool pool;
    ASSERT_TRUE(pool.Create(1, 1));
    std::vector<std::pair<int, int>> seen;  // one worker: no two tasks at once
    for (int k = 0; k < 100; ++k) {
        ASSERT_TRUE(
            pool.Post([&seen](int first, int second) { seen.emplace_back(first, second); }, k, -k));
    }
    // Post without arguments passes 0 and 0.
    ASSERT_TRUE(pool.Post([&seen](int first, int second) { seen.emplace_back(first, second); }));
    // A null procedure is refused.
    EXPECT_FALSE(pool.Post(nullptr, 1, 2));
    EXPECT_TRUE(pool.WaitForFinishedTask(5000));
    ASSERT_TRUE(pool.Stop(
        StopMode::kRunQueuedAndWait));  // runs what is queued, then returns once every worker left
    ASSERT_EQ(seen.size(), 101u);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(seen[k], std::make_pair(k, -k));
    EXPECT_EQ(seen[100], std::make_pair(0, 0));
}

// Each case stops a pool whose only worker is held by a Blocking task while three counting tasks
// are queued; the table says whether the queue runs and whether Stop waits.
TEST(WorkerPool, StopModes) {
    struct Case {
        StopMode mode;
        bool runsQueued;
        bool waits;
    };
    const Case cases[] = {{StopMode::kDropQueuedAndWait, false, true},
                          {StopMode::kRunQueuedAndWait, true, true},
                          {StopMode::kDropQueued, false, false},
                          {StopMode::kRunQueued, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto tasks = std::make_shared<Tasks>();
        WorkerPool pool;
        ASSERT_TRUE(pool.Create(1, 1));
        ASSERT_TRUE(pool.Post(tasks->Blocking(tasks)));
        ASSERT_TRUE(Eventually([&] { return tasks->started == 1; }));
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(pool.Post(tasks->Counting(tasks)));

        std::future<bool> stopped =
            std::async(std::launch::async, [&] { return pool.Stop(c.mode); });
        if (c.waits) {
            // A waiting mode cannot return while the blocking task still runs.
            EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout);
        } else {
            ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready);
            EXPECT_TRUE(stopped.get());
        }
        // Between the call and the last worker leaving, the pool is kStopping and refuses new
        // posts.
        EXPECT_EQ(pool.State(), WorkerPool::kStopping);
        EXPECT_FALSE(pool.Post(tasks->Counting(tasks)));
        EXPECT_EQ(tasks->ran, 0);  // the running task is never interrupted

        tasks->release.count_down();
        if (c.waits) {
            EXPECT_TRUE(stopped.get());
        }
        EXPECT_TRUE(Eventually([&] { return pool.State() == WorkerPool::kStopped; }));
        // Four means the blocking task and the three queued ones ran; one means the queue was
        // dropped.
        EXPECT_EQ(tasks->ran, c.runsQueued ? 4 : 1);
        EXPECT_TRUE(pool.IsIdle());
        EXPECT_EQ(pool.ThreadCount(), 0);
    }
}

TEST(WorkerPool, StopOnAPausedPoolDropsTheHeldTasks) {
    auto tasks = std::make_shared<Tasks>();
    WorkerPool pool;
    ASSERT_TRUE(pool.Create(2, 2));
    ASSERT_TRUE(pool.Pause());
    // Two workers, four tasks, all posted while paused.
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(pool.Post(tasks->Counting(tasks)));
    // The workers take a task each and wait at the gate.
    ASSERT_TRUE(Eventually([&] { return pool.HeldCount() == 2; }));
    EXPECT_TRUE(pool.Stop(StopMode::kDropQueued));
    EXPECT_TRUE(Eventually([&] { return pool.State() == WorkerPool::kStopped; }));
    EXPECT_TRUE(pool.IsIdle());
    EXPECT_EQ(pool.ThreadCount(), 0);
    // kDropQueued also drops the tasks held at the gate, so none ran.
    EXPECT_EQ(tasks->ran, 0);
}

TEST(WorkerPool, StopThatTimesOutGoesOnAndBlocksCreate) {
    auto tasks = std::make_shared<Tasks>();
    WorkerPool pool;
    ASSERT_TRUE(pool.Create(1));
    ASSERT_TRUE(pool.Post(tasks->Blocking(tasks)));
    ASSERT_TRUE(Eventually([&] { return tasks->started == 1; }));
    // A 100 ms limit ends the wait with false, but the stop carries on.
    EXPECT_FALSE(pool.Stop(StopMode::kRunQueuedAndWait, 100));
    EXPECT_EQ(pool.State(), WorkerPool::kStopping);
    EXPECT_FALSE(pool.Stop(StopMode::kDropQueued));  // another stop is under way
    EXPECT_FALSE(pool.Create());                     // not stopped yet
    // Pause is refused while stopping.
    EXPECT_FALSE(pool.Pause());
    tasks->release.count_down();
    EXPECT_TRUE(Eventually([&] { return pool.State() == WorkerPool::kStopped; }));

    // The same object serves the next run.
    ASSERT_TRUE(pool.Create(1));
    ASSERT_TRUE(pool.Post(tasks->Counting(tasks)));
    EXPECT_TRUE(pool.Stop(StopMode::kRunQueuedAndWait));
    // Two: the released blocking task from the first run and the counting task from the second.
    EXPECT_EQ(tasks->ran, 2);
}

TEST(WorkerPool, PoolThatIsNotRunningRefusesWork) {
    WorkerPool pool;
    // A default-constructed pool is already stopped, and stopping it again succeeds.
    EXPECT_TRUE(pool.Stop());
    EXPECT_EQ(pool.State(), WorkerPool::kStopped);
    EXPECT_FALSE(pool.Post([](int, int) {}));
    EXPECT_EQ(pool.QueuedCount(), 0);
    EXPECT_FALSE(pool.Pause());
    EXPECT_FALSE(pool.Resume());
    EXPECT_FALSE(pool.WaitUntilNotPaused(10));
    EXPECT_FALSE(pool.WaitForFinishedTask(10));
    EXPECT_TRUE(pool.IsIdle());
    EXPECT_EQ(pool.ThreadCount(), 0);
    // Before any Create, MaxThreads reads 0.
    EXPECT_EQ(pool.MaxThreads(), 0);

    ASSERT_TRUE(pool.Create(1));
    ASSERT_TRUE(pool.Stop(StopMode::kDropQueuedAndWait));
    // A pool stopped after a run refuses work as one never created does.
    EXPECT_FALSE(pool.Post([](int, int) {}));
    EXPECT_EQ(pool.QueuedCount(), 0);
}

TEST(WorkerPool, DestroyingABusyPoolLetsTheRunningTaskFinish) {
    auto tasks = std::make_shared<Tasks>();
    // Held by pointer so the pool can be destroyed while its task still blocks.
    auto pool = std::make_unique<WorkerPool>();
    ASSERT_TRUE(pool->Create(1, 1));
    ASSERT_TRUE(pool->Post(tasks->Blocking(tasks)));
    // Queued behind the blocking task, which the single worker is running.
    ASSERT_TRUE(pool->Post(tasks->Counting(tasks)));
    ASSERT_TRUE(Eventually([&] { return tasks->started == 1; }));
    pool.reset();  // stops dropping what is queued, and returns at once
    tasks->release.count_down();
    // Every task has gone, run or dropped, once the test holds the only share of what they hold.
    EXPECT_TRUE(Eventually([&] { return tasks.use_count() == 1; }));
    EXPECT_EQ(tasks->ran, 1);  // the queued task was dropped
}

TEST(WorkerPool, PumpsEventsWhileCreateAndStopWait) {
    int pumped = 0;  // the pump runs on the calling thread only
    WorkerPool pool;
    // The pump is called only when the wait-pumping flag is passed to Create (fourth argument) or
    // Stop (third).
    pool.SetEventPump([&pumped] { ++pumped; });
    ASSERT_TRUE(pool.Create(3, {}, {}, true));
    EXPECT_GE(pumped, 3);  // once after every worker's turn
    int afterCreate = pumped;
    ASSERT_TRUE(pool.Stop(StopMode::kDropQueuedAndWait, {}, true));
    EXPECT_GT(pumped, afterCreate);
}

}  // namespace
}  // namespace lorvane

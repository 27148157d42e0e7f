/*
 * Checks BackgroundJob: start runs the work function off the calling thread, and the closure it
 * returns runs back on the thread that owns the job. abandon raises the running work's stop flag
 * and drops its closure, while a later start still runs.
 */
#include "ui/background_job.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>

#include "ui_test_support.h"

namespace lorvane {
namespace {

TEST(BackgroundJob, WorksOffTheWindowsThreadAndHandsTheResultBackToIt) {
    QObject owner;
    auto* job = new BackgroundJob(&owner);
    QThread* workThread = nullptr;
    QThread* doneThread = nullptr;
    int result = 0;
    job->start([&](const std::atomic<bool>&) {
        workThread = QThread::currentThread();
        int computed = 6 * 7;  // not a constant, so that the reply must take a copy
        return [&, computed] {
            doneThread = QThread::currentThread();
            result = computed;
        };
    });
    ASSERT_TRUE(testing::WaitFor([&] { return result != 0; }));
    EXPECT_EQ(result, 42);
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());
}

TEST(BackgroundJob, AbandonedWorkIsToldToStopAndLaterWorkStillRuns) {
    QObject owner;
    auto* job = new BackgroundJob(&owner);
    std::atomic<bool> sawStop{false};
    bool firstDone = false;
    job->start([&](const std::atomic<bool>& stop) {
        while (!stop) QThread::yieldCurrentThread();
        sawStop = true;
        return [&] { firstDone = true; };
    });
    // The first work is spinning on its flag; abandon must set it for the work to end.
    job->abandon();
    bool secondDone = false;
    job->start([&](const std::atomic<bool>&) { return [&] { secondDone = true; }; });
    ASSERT_TRUE(testing::WaitFor([&] { return sawStop && secondDone; }));
    // The abandoned work's closure is expected to be dropped even though the work itself finished.
    EXPECT_FALSE(firstDone);
}

}  // namespace
}  // namespace lorvane

/*
 * Checks that AtomicCounter's plain operations change the value, that IncrementAndGet and
 * DecrementAndGet return the new value while FetchAdd, Exchange and CompareExchange return the old
 * one, and that int arithmetic wraps between INT_MAX and INT_MIN. Concurrent threads must lose no
 * increment. SectionLock must let its owner take it again, keep other threads out until every lock
 * is matched by an unlock, and work with std::scoped_lock.
 */
#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <thread>
#include <vector>

#include "core/pool/atomic_counter.h"
#include "core/pool/section_lock.h"

namespace lorvane {
namespace {

TEST(AtomicCounter, OperationsReturnNewOrOldValues) {
    AtomicCounter counter;
    EXPECT_EQ(counter.Get(), 0);
    counter.Increment();
    counter.Add(5);
    counter.Subtract(2);
    counter.Decrement();
    EXPECT_EQ(counter.Get(), 3);
    EXPECT_EQ(counter.IncrementAndGet(), 4);
    EXPECT_EQ(counter.DecrementAndGet(), 3);
    // FetchAdd hands back the 3 it found and leaves 13, which Exchange(0) then returns.
    EXPECT_EQ(counter.FetchAdd(10), 3);
    EXPECT_EQ(counter.Exchange(0), 13);
    EXPECT_EQ(counter.CompareExchange(7, 1), 0);  // comparand differs: unchanged
    EXPECT_EQ(counter.Get(), 0);
    // The comparand 0 now matches, so 7 is stored, yet the call still returns the old 0.
    EXPECT_EQ(counter.CompareExchange(7, 0), 0);
    EXPECT_EQ(counter.Get(), 7);
    counter.Exchange(INT_MAX);
    EXPECT_EQ(counter.IncrementAndGet(), INT_MIN);
    EXPECT_EQ(counter.DecrementAndGet(), INT_MAX);
}

TEST(AtomicCounter, CountsEveryIncrementFromManyThreads) {
    AtomicCounter counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&counter] {
            for (int k = 0; k < 10000; ++k) {
                counter.Increment();
                counter.IncrementAndGet();
                counter.Decrement();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Each iteration nets one: two increments, one decrement, so 4 threads × 10000 give 40000.
    EXPECT_EQ(counter.Get(), 40000);
}

TEST(SectionLock, OwnerMayTakeItAgainOthersWait) {
    SectionLock lock;
    auto tryFromOtherThread = [&lock] {
        bool entered = false;
        std::thread([&] {
            entered = lock.try_lock();
            // The probe unlocks only what it took, leaving the lock as it found it.
            if (entered) lock.unlock();
        }).join();
        return entered;
    };
    lock.lock();
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(tryFromOtherThread());
    lock.unlock();
    // Two locks by the owner need two unlocks, so one unlock still keeps other threads out.
    EXPECT_FALSE(tryFromOtherThread());
    lock.unlock();
    EXPECT_TRUE(tryFromOtherThread());
}

TEST(SectionLock, SerialisesUpdates) {
    SectionLock lock;
    int total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int k = 0; k < 10000; ++k) {
                std::scoped_lock guard(lock);
                ++total;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(total, 40000);
}

}  // namespace
}  // namespace lorvane

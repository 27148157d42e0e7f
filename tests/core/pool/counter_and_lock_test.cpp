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
    EXPECT_EQ(counter.InterlockedIncrement(), 4);
    EXPECT_EQ(counter.InterlockedDecrement(), 3);
    EXPECT_EQ(counter.ExchangeAdd(10), 3);
    EXPECT_EQ(counter.Exchange(0), 13);
    EXPECT_EQ(counter.CompareExchange(7, 1), 0);  // comparand differs: unchanged
    EXPECT_EQ(counter.Get(), 0);
    EXPECT_EQ(counter.CompareExchange(7, 0), 0);
    EXPECT_EQ(counter.Get(), 7);
    counter.Exchange(INT_MAX);
    EXPECT_EQ(counter.InterlockedIncrement(), INT_MIN);
    EXPECT_EQ(counter.InterlockedDecrement(), INT_MAX);
}

TEST(AtomicCounter, CountsEveryIncrementFromManyThreads) {
    AtomicCounter counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&counter] {
            for (int k = 0; k < 10000; ++k) {
                counter.Increment();
                counter.InterlockedIncrement();
                counter.Decrement();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter.Get(), 40000);
}

TEST(SectionLock, OwnerMayEnterAgainOthersWait) {
    SectionLock lock;
    auto tryFromOtherThread = [&lock] {
        bool entered = false;
        std::thread([&] {
            entered = lock.TryEnter();
            if (entered) lock.Leave();
        }).join();
        return entered;
    };
    lock.Enter();
    EXPECT_TRUE(lock.TryEnter());
    EXPECT_FALSE(tryFromOtherThread());
    lock.Leave();
    EXPECT_FALSE(tryFromOtherThread());
    lock.Leave();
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

// A 32-bit counter shared between threads; every operation is one atomic instruction.
#pragma once

#include <atomic>
#include <cstdint>

namespace lorvane {

class AtomicCounter {
  public:
    AtomicCounter() = default;
    AtomicCounter(const AtomicCounter&) = delete;
    AtomicCounter& operator=(const AtomicCounter&) = delete;

    void Increment() { value_.fetch_add(1); }
    void Decrement() { value_.fetch_sub(1); }
    void Add(int32_t n) { value_.fetch_add(n); }
    void Subtract(int32_t n) { value_.fetch_sub(n); }
    // A plain read: no ordering with other memory is implied.
    int32_t Get() const { return value_.load(std::memory_order_relaxed); }
    // The new value.
    int32_t IncrementAndGet() { return Wrapped(value_.fetch_add(1), 1); }
    int32_t DecrementAndGet() { return Wrapped(value_.fetch_sub(1), -1); }
    // The old value.
    int32_t Exchange(int32_t value) { return value_.exchange(value); }
    int32_t FetchAdd(int32_t n) { return value_.fetch_add(n); }
    // Stores `value` when the counter holds `comparand`; returns the value held before.
    int32_t CompareExchange(int32_t value, int32_t comparand) {
        value_.compare_exchange_strong(comparand, value);
        return comparand;
    }

  private:
    // Values wrap around on overflow, like the atomic operations themselves.
    static int32_t Wrapped(int32_t old, int32_t step) {
        return static_cast<int32_t>(static_cast<uint32_t>(old) + static_cast<uint32_t>(step));
    }

    std::atomic<int32_t> value_{0};
};

}  // namespace lorvane

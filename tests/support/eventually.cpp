/*
 * Both waits poll a condition against the steady clock, which changes to the wall clock do not
 * move.
 */
#include "support/eventually.h"

#include <thread>

namespace lorvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit,
                const std::function<void()>& between) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (!done()) {
        // Past the deadline, `done` gets one last check, so a condition that turned true during
        // the final pause still counts.
        if (Clock::now() > deadline) return done();
        between ? between() : Pause();
    }
    return true;
}

bool HoldsThroughout(const std::function<bool()>& holds, std::chrono::milliseconds span) {
    const Clock::time_point end = Clock::now() + span;
    while (Clock::now() < end) {
        if (!holds()) return false;
        Pause();
    }
    // This final check covers a change during the last pause.
    return holds();
}

}  // namespace lorvane::testing
